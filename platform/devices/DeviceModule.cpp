// The module's entry: the RtMidi backend and the Qt wave output, built into it.

#include "platform/DeviceModule.h"
#include "platform/qt/QtWaveOut.h"
#include "platform/rtmidi/RtMidiBackend.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const morvadel::DeviceModule* morvadel_device_module() {
    static const morvadel::DeviceModule module{
        morvadel::kDeviceModuleVersion,
        &morvadel::RtMidiBackend,
        &morvadel::CreateWaveOutSystem,
        &morvadel::ReleaseStoppedSinks,
    };
    return &module;
}
