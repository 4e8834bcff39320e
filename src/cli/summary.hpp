// The summary for scripts: one line per file done, tab-separated or one JSON
// object, with every number in the shortest text that reads back as the
// same double.
#pragma once

#include <string>

#include "batch/file_work.hpp"

namespace dorvenk {

// Appends the line of `job`'s outcome (ok) to `out`: file, n, mean, sd,
// noise sd, its source, threshold, L, values zeroed, result. Names are shown
// as text/printable.hpp shows them, so a tab or line end in a name cannot
// break the line; in JSON their backslashes and quotes are escaped too, and
// a number that is no finite value is null. The threshold is "-" (null)
// where the file's levels had thresholds of their own (--rule bayes or sure,
// --sigma-per-level).
void append_summary_line(std::string& out, const FileJob& job, const FileOutcome& outcome, bool json);

}  // namespace dorvenk
