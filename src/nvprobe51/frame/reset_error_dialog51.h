// The reset-error dialog: shown modally when the adapter refuses a reset with its reset-failure
// status. It only informs (one OK button); whichever way it is closed, the session ends after it.
#pragma once

namespace nvkit::nvprobe51 {

inline constexpr const char* kResetErrorCaption = "Error";
inline constexpr const char* kResetErrorText =
    "MCU connection has lost while starting debug session. To resolve this problem, you need to "
    "confirm,\n1. Keil project has an appropriate NVE5xxx_OPTIONS.A51 file,\n2. setting in the "
    "file (clock source and reset) cooperates with your hardware,\n3. switch on your "
    "microcontroller's power again and reload your program.";

// Shown through this module's message-box sink (the driver's own dialog, not the IDE's box);
// returns how it was closed.
int ShowResetErrorDialog();

}  // namespace nvkit::nvprobe51
