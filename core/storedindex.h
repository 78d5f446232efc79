#pragma once
#include "core/recordindex.h"
#include <optional>

// The index of a big data file outlives the run, in the user's cache folder, so that a
// start on a million records reads half a megabyte instead of 45. The rule of the
// index in memory holds here too: only a settled index is stored, and a stored one is
// used only for the very version of the file it was made from.
namespace tq::recordindex {

// Smaller files are scanned in about a millisecond: nothing is stored for them.
inline constexpr qint64 kStoredIndexMinBytes = 1 << 20;

// The stored index of the open `dataFile`, whose version on disk is `version`, if one was
// stored for exactly that version and still fits the file: a sample of its checkpoints
// spread over the file must each still hold the record counted there (a write through a
// shared mapping changes the content and no timestamp).
inline constexpr int kSampledOffsets = 32;
std::optional<Index> loadStoredIndex(const Version& version, const platform::File& dataFile);

// Stores a settled index of a big file (quietly nothing when the cache cannot be written).
// The parts of earlier stores that were killed halfway are removed on the way.
void storeIndex(const Index& index);

// Removes what is stored for that version of a file, found not to describe it.
void dropStoredIndex(const Version& version);

} // namespace tq::recordindex
