// Every text the user reads about an outcome: the status line, the message boxes and the
// lines of zelk. The window speaks Russian; zelk speaks Russian or English, one language
// per run. Kept in one table so that the window and zelk show the same words and nobody
// retypes them. A text with %1, %2 ... takes arguments, filled in by text(id, language,
// {...}).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

enum class Language { Russian, English };

enum class TextId {
    // Outcomes of exchanges and uploads
    Done,
    NoAnswer,
    SendFailed,
    ReadFailed,
    ConnectionLost,
    SettingsReadFailed,
    SentCount,     // %1 bytes of %2
    UploadSummary, // %1 the time mm:ss, %2 the rate
    UploadTooLarge,
    // The Error reply's codes 0, 1, 2, 4 and 5
    ErrorBadCommand,
    ErrorBadMode,
    ErrorBadDataAddress,
    ErrorBadSize,
    ErrorWriteFailed,
    // Progress messages
    ComputingChecksum,
    SendingData,
    ExchangingData,
    SearchingDevices,
    SearchingNetwork, // %1 the broadcast address
    SearchFailed,
    PreparingFiles,
    // Files and the file-system image
    FileOpenFailed,        // %1 path, %2 reason
    FileReadFailed,        // %1 path
    FileReadFailedBecause, // %1 path, %2 reason
    FileLargerThan,        // %1 path, %2 the limit
    FolderReadFailed,      // %1 path, %2 reason
    NotRegularFile,
    FileChangedWhileRead,
    SystemErrorCode, // %1 the code
    PathTooLong,     // %1 the limit, %2 the image path
    ImageTooLarge,   // %1 the limit, %2 the file
    ImageOutOfMemory,
    CompressionFailed, // %1 the file
    ImageInMemoryOnly,
    LinkOutsideFolder, // %1 the link, %2 its target
    PathTaken,         // %1 the image path, %2 the item
    // The window's own outcomes
    SettingsSaved,
    LargerThanFlashQuestion, // %1 the image's bytes, %2 the flash's bytes
    // Firmware conversion
    FirmwareEmptyFile,       // %1 the file
    FirmwareEmptyConversion, // %1 the file
    FirmwareLooksLikeHex,    // %1 the file
    FirmwareLooksLikeElf,    // %1 the file
    ForceSendsAsIs,
    ConversionFailed,
    StaleImageNotDeleted, // %1 path, %2 reason
    ConverterCrashed,     // %1 the converter
    ConverterNoOutput,    // %1 the converter, %2 the file it should have made
    ConverterExitCode,    // %1 the converter, %2 the code
    ConverterNotStarted,  // %1 the command line, %2 reason
    // Message boxes of the windows
    ErrorBoxTitle,
    UnknownError,
    InvalidMac,
    InvalidIp,
    InvalidMask,
    InvalidGateway,
    InvalidDns,
    NameTooLong,
    // zelk's own lines
    AtMostBytes, // %1 the limit
    NoStartupConfig,
    StoppedAfter,    // %1 the sent count
    ErrorReplyAfter, // %1 the sent count
    LargerThanFlash, // %1 image size, %2 flash size
    NoNetworkToSearch,
    NoDeviceAnswered,
    PackSummary, // %1 files, %2 bytes, %3 stored, %4 image, %5 image bytes
    // zelk's command-line mistakes
    SeeHelp,      // %1 "zelk" or "zelk COMMAND"
    RefusedValue, // %1 the word, %2 why
    NoCommand,
    UnknownCommand, // %1
    UnknownOption,  // %1
    OptionTwice,    // %1
    OptionTakesNoValue,
    OptionNeedsValue,
    NotDeviceAddress,     // %1
    DeviceTwice,          // %1
    AddressLeadingZero,   // %1
    AddressGroupAbove255, // %1
    AddressNamesNoDevice,
    NeedsDevicesAndFile,   // %1 the command
    NeedsDevicesAndFolder, // %1 the command
    TakesOneImageFile,     // %1 the command
    TakesOneFolder,        // %1 the command
    NeedsOutputImage,
    CannotWrite,      // %1 the file, %2 the reason
    NotRegularTarget, // %1 what it is
    TargetIsFolder,
    TargetIsFifo,
    TargetIsSocket,
    TargetIsDevice,
    TargetIsOther,
    TooManyLinks,
    JsonWithStandardOutput,
    StandardOutputFailed,
    StandardOutputName,    // %1 the command
    NeedsDeviceAddress,    // %1 the command
    TakesOneDeviceAddress, // %1 the command
    NotSet,                // %1 the command, %2 the word
    SetNeedsKeyValue,      // %1 the command
    SetNeedsPinMode,       // %1 the command
    TakesNoOperand,        // %1 the command, %2 the operand
    NotBroadcastAddress,   // %1
    NotSeconds,            // %1 the option, %2 the text
    NotByteCount,          // %1 the text
    MinSizeContradiction,
    NoEffectWithoutGzip, // %1 the flag
    OnOrOff,
    NotKeyValue,  // %1
    KeyTwice,     // %1
    NotASetting,  // %1
    BadPinMode,   // %1 the text
    BadPinNumber, // %1 the text
    NotPinMode,   // %1
    BadPinLevel,  // %1 the text
    PinTwice,     // %1
};

// The text in the given language; the window's texts are the Russian ones.
std::string text(TextId id, Language language = Language::Russian);
// The text with %1, %2 ... replaced by the arguments in order.
std::string text(TextId id, Language language, std::initializer_list<std::string_view> arguments);
std::string text(TextId id, Language language, const std::vector<std::string>& arguments);

// The last id, for tests that go over the whole table.
inline constexpr TextId kLastTextId = TextId::PinTwice;

} // namespace zelk
