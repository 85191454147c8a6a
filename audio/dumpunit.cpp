/*
 * Builds the format records of the FZ dump files, which carry no opener, loader or saver. Three
 * share one helper that also fills their association row; the family record sets only a
 * description and a pattern.
 */
#include "audio/dumpunit.h"

namespace morvadel {

namespace {

TFileFormat TransferOnly(const char* extension, const char* description, const char* caption,
                         const char* fileType, const char* mimeType, int place) {
    TFileFormat format;
    format.Description = description;
    format.ListPatterns = {extension};
    format.TransferOnly = true;
    TAssocGroup& row = format.Association;
    row.Name = extension;
    row.Caption = caption;
    row.FileType = fileType;
    std::string lower = extension;
    // Holds for the letters A to Z only, so "FZB" gives "fzb"; a digit or small letter would turn
    // into another character.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    row.Registrations = {SendVerb(lower, description)};
    row.RemovedExtensions = {lower};
    row.MimeType = mimeType;
    // The callers pass 2, 3 and 4, which follow the 1 that FZVoiceFormat gives its own row.
    row.Order = place;
    row.Line = place;
    return format;
}

} // namespace

TFileFormat FZBankFormat() {
    return TransferOnly("FZB", "Casio FZ Bank file", "FZB, Casio FZ Bank file (MIDI transfer only)",
                        "Morvadelfzbfile", "application/x-casio-fz-bank", 2);
}

TFileFormat FZFullDumpFormat() {
    return TransferOnly("FZF", "Casio FZ Full Dump file",
                        "FZF, Casio FZ Full Dump file (MIDI transfer only)", "Morvadelfzffile",
                        "application/x-casio-fz-full-dump", 3);
}

TFileFormat FZEffectFormat() {
    // The box says "Effect", the file type "Effects".
    return TransferOnly("FZE", "Casio FZ Effects file",
                        "FZE, Casio FZ Effect file (MIDI transfer only)", "Morvadelfzefile",
                        "application/x-casio-fz-effects", 4);
}

// Its association row stays at the defaults, so it adds no verbs or extensions of its own.
TFileFormat FZDumpFamilyFormat() {
    TFileFormat format;
    format.Description = "Casio FZ dump file";
    format.ListPatterns = {"FZ?"};
    return format;
}

} // namespace morvadel
