#pragma once

/// Status codes of the computer list file: negative is a failure, zero or above a success.
/// The values are the usual 32-bit status codes, so that they read familiar in logs.
namespace XmlStatus {

inline constexpr long S_OK = 0;
inline constexpr long S_FALSE = 1;
inline constexpr long E_UNEXPECTED = -2147418113L;  // 0x8000FFFF
inline constexpr long E_FAIL = -2147467259L;        // 0x80004005
inline constexpr long E_OUTOFMEMORY = -2147024882L; // 0x8007000E
inline constexpr long E_INVALIDARG = -2147024809L;  // 0x80070057

inline constexpr bool Succeeded(long status)
{
    return status >= 0;
}
inline constexpr bool Failed(long status)
{
    return status < 0;
}

} // namespace XmlStatus
