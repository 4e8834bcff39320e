// The capacities of a run, shared by every part of the project: how many
// values a series may hold and how long a scaling filter may be. Nothing
// else lives here, so any folder may include it.
#pragma once

namespace dorvenk {

// The most values a data file may hold.
inline constexpr int MAX_DATA = 32768;

// The highest wavelet order N; a filter of order N has 2N taps.
inline constexpr int MAX_N = 100;
inline constexpr int MAX_TAPS = 2 * MAX_N;

}  // namespace dorvenk
