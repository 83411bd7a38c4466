#pragma once

// The decoder entry points of our own code, as the fuzz targets and the corpus regression test
// call them: each takes arbitrary bytes and must answer with a result code, never crash, hang
// or allocate without bound.

#include <cstddef>
#include <cstdint>

namespace lumora::fuzz {

// Names: "psd", "gem", "msp", "dib", "info". Returns false for an unknown name.
bool runEntry(const char *name, const uint8_t *data, size_t size);

// The names, ended by nullptr.
extern const char *const kEntries[];

} // namespace lumora::fuzz
