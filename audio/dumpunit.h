#pragma once
// The FZ's dump files as the file list, the browser and the desktop see them. They are
// sent to the FZ as they are and never loaded as sounds (the one-voice dump excepted,
// which fzunit reads and writes).
#include "audio/Audio.h"

namespace morvadel {

//! .fzb: transfer-only; associates Send to FZ.
TFileFormat FZBankFormat();
//! .fzf: transfer-only; associates Send to FZ.
TFileFormat FZFullDumpFormat();
//! .fze: transfer-only; associates Send to FZ.
TFileFormat FZEffectFormat();
//! Every .FZ? file: the Send tab sends any of them as a dump, so the file list shows them
//! all. Neither playable nor transfer-only: a voice dump under another name still loads.
TFileFormat FZDumpFamilyFormat();

} // namespace morvadel
