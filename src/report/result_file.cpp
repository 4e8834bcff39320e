#include "report/result_file.hpp"

#include <cerrno>
#include <limits>

#include "files/file_source.hpp"
#include "text/messages.hpp"
#include "text/scan.hpp"
#include "files/whole_file.hpp"

namespace dorvenk {
namespace {

// Room for the longest row: an index and three numbers.
constexpr std::size_t RESULT_ROW_ROOM = filled_room(text::result_row);
// Room for the header line.
constexpr std::size_t RESULT_LINE_BYTES = 4 * MAX_NUMBER_TEXT;
// Rows are written into a block of this size on the stack and appended a
// block at a time.
constexpr std::size_t ROW_BLOCK_BYTES = 8192;
static_assert(ROW_BLOCK_BYTES >= RESULT_ROW_ROOM);

}  // namespace

void append_result_text(std::string& out, std::span<const double> input, std::span<const double> denoised,
                        int levels, int order) {
  static_assert(text::result_header.ascii() && text::result_row.ascii());
  // Room for rows of a usual length; longer ones grow the string.
  constexpr std::size_t USUAL_ROW_BYTES = 48;
  out.reserve(out.size() + (input.size() + 1) * USUAL_ROW_BYTES);
  fill(out, Encoding::utf8, text::result_header, levels, order);
  char block[ROW_BLOCK_BYTES];
  char* const block_end = block + ROW_BLOCK_BYTES;
  char* at = block;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (static_cast<std::size_t>(block_end - at) < RESULT_ROW_ROOM) {
      out.append(block, at);
      at = block;
    }
    at = fill_bytes(at, text::result_row, static_cast<int>(i), input[i], denoised[i], input[i] - denoised[i]);
  }
  out.append(block, at);
}

ResultOutcome write_result_file(const std::string& data_file_name, const std::string& result_file_name,
                                std::span<const double> samples, int n, int levels, int order,
                                const SeriesDigest& first_reading) {
  ResultOutcome outcome;
  FileSource data;
  if (!data.open(data_file_name)) {
    outcome.failure = {data_file_name, data.error()};
    return outcome;
  }
  // Opening the result for writing would empty the data file itself when the
  // result name is a link to it.
  if (same_file(result_file_name, data_file_name)) {
    outcome.failure = {result_file_name, SAME_AS_DATA_FILE};
    return outcome;
  }
  Scanner scanner = make_scanner(&data);

  // Written beside its name and put in place whole once the last row is
  // written: a run that fails or is ended leaves the earlier result as it
  // was, and no half-written one.
  WholeFile result;
  if (!open_whole(result, result_file_name)) {
    outcome.failure = {result_file_name, result.out.error};
    return outcome;
  }

  // The file is ASCII: its texts are written as they stand.
  static_assert(text::result_header.ascii() && text::result_row.ascii());
  std::string line;
  line.reserve(RESULT_LINE_BYTES);
  fill(line, Encoding::utf8, text::result_header, levels, order);
  put(result.out, line);

  SeriesDigest second_reading;
  for (int i = 0; i < n; ++i) {
    // A data file that changed since the first reading and yields no number
    // here still gets its row, with a not-a-number input and noise; the
    // digest then lacks the value and tells of the change.
    double input = std::numeric_limits<double>::quiet_NaN();
    if (scan_double(scanner, input) == ScanStatus::ok) {
      add_to_digest(second_reading, input);
    } else {
      input = std::numeric_limits<double>::quiet_NaN();
      // The input ends early also when a read fails: that is no change of
      // the file but a failure, and the rows stop.
      if (data.error() != 0) break;
    }
    double denoised = samples[static_cast<std::size_t>(i)];
    char row[RESULT_ROW_ROOM];
    const char* row_end = fill_bytes(row, text::result_row, i, input, denoised, input - denoised);
    put(result.out, std::string_view(row, static_cast<std::size_t>(row_end - row)));
  }
  // A read error right after the last value needed may have cut it short.
  if (data.error() != 0) {
    // The temporary goes with `result`; the earlier result stays.
    outcome.failure = {data_file_name, data.error()};
    return outcome;
  }
  data.close();
  if (!commit_whole(result)) {
    outcome.failure = {result_file_name, result.out.error};
    return outcome;
  }
  outcome.data_changed = second_reading != first_reading;
  return outcome;
}

}  // namespace dorvenk
