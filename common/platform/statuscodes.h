#pragma once

#include <QtGlobal>

namespace lumora {

// Result codes of every automation method, as 32-bit values on the bus (`u`). A code with the
// top bit set is a failure; 0 and 1 are both success (1 answers "no" or "end of the list").
// The names are those of the codes the suite's programs have always answered.
inline constexpr quint32 S_OK = 0x00000000u;
inline constexpr quint32 S_FALSE = 0x00000001u;

inline constexpr quint32 E_NOTIMPL = 0x80004001u;
inline constexpr quint32 E_POINTER = 0x80004003u;
inline constexpr quint32 E_ABORT = 0x80004004u; // a search that was cancelled
inline constexpr quint32 E_FAIL = 0x80004005u;
inline constexpr quint32 E_UNEXPECTED = 0x8000FFFFu;
inline constexpr quint32 E_ACCESSDENIED = 0x80070005u;
inline constexpr quint32 E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr quint32 E_INVALIDARG = 0x80070057u;
inline constexpr quint32 E_CANCELLED = 0x800704C7u; // the user cancelled; never shown as an error
inline constexpr quint32 E_BUSY = 0x800400AAu;      // an acquisition or search is already running

inline constexpr quint32 DISP_E_MEMBERNOTFOUND = 0x80020003u;
inline constexpr quint32 DISP_E_TYPEMISMATCH = 0x80020005u;
inline constexpr quint32 DISP_E_BADINDEX = 0x8002000Bu;

inline constexpr quint32 OLE_E_NOTRUNNING = 0x80040005u;        // no running object has the key
inline constexpr quint32 OLE_E_BLANK = 0x80040007u;             // a picture without image data
inline constexpr quint32 OLE_E_CANT_BINDTOSOURCE = 0x8004000Au; // no such picture

inline constexpr quint32 CO_E_CLASSSTRING = 0x800401F3u; // class unknown: no such class or program
inline constexpr quint32 MK_E_UNAVAILABLE = 0x800401E3u; // no active object of the class
inline constexpr quint32 CO_E_SERVER_EXEC_FAILURE = 0x80080005u; // the program did not come up

inline constexpr quint32 RPC_E_DISCONNECTED = 0x80010108u; // the object's program is gone
inline constexpr quint32 RPC_E_TIMEOUT = 0x8001011Fu;      // no answer within the time-out

inline constexpr bool succeeded(quint32 status)
{
    return (status & 0x80000000u) == 0;
}

inline constexpr bool failed(quint32 status)
{
    return !succeeded(status);
}

// "E_FAIL (0x80004005)" and the like, for diagnostics and test output.
const char *statusName(quint32 status);

} // namespace lumora
