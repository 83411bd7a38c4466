#pragma once

// What a document operation came to. The album's document and views speak in these; only the
// bus object (CPortfolio) turns them into the automation contract's status codes, through
// statusOf(), so the numbers of that contract stay in one place.

#include "platform/statuscodes.h"

namespace lumora {

enum class DocResult
{
    Done,            // the change was made
    NothingToDo,     // a valid request that changed nothing (a file that is not a picture, ...)
    Failed,          // the change could not be made; the album is as it was
    InvalidArgument, // no such picture, or an argument the operation cannot take
    Unexpected,      // the document could not be brought into the state the operation needs
    NotSupported,    // a request this program does not serve
    Busy,            // an acquisition or search runs already
    Stopped,         // the user stopped the work
};

constexpr bool succeeded(DocResult result)
{
    return result == DocResult::Done || result == DocResult::NothingToDo;
}

constexpr quint32 statusOf(DocResult result)
{
    switch (result) {
    case DocResult::Done:
        return S_OK;
    case DocResult::NothingToDo:
        return S_FALSE;
    case DocResult::Failed:
        return E_FAIL;
    case DocResult::InvalidArgument:
        return E_INVALIDARG;
    case DocResult::Unexpected:
        return E_UNEXPECTED;
    case DocResult::NotSupported:
        return E_NOTIMPL;
    case DocResult::Busy:
        return E_BUSY;
    case DocResult::Stopped:
        return E_ABORT;
    }
    return E_FAIL;
}

} // namespace lumora
