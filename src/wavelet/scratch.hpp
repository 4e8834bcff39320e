// The scratch files of the shrinkage engine: the only store of a stage's
// outputs between computing them and putting them back into the series.
//
// Format: one value per line, "%.12lf\n", read back in the order written.
// Every value that passes a scratch file therefore comes back as the
// multiple of 1e-12 nearest to it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "files/text_file.hpp"
#include "wavelet/stages.hpp"

namespace dorvenk {

// The scratch files, in the working directory.
inline constexpr const char* W_TMP = "w_tmp";  // details of a decomposition stage
inline constexpr const char* S_TMP = "s_tmp";  // approximations of a decomposition stage
inline constexpr const char* R_TMP = "r_tmp";  // outputs of a reconstruction stage

// A scratch file this call has created or overwritten, and its slot among
// the files removed at a signal (-1: none).
struct MadeScratch {
  bool made = false;
  int slot = -1;
};

// Output buffer of one scratch file; it reaches the system when full.
inline constexpr std::size_t SCRATCH_BUFFER_BYTES = 1 << 16;

// One scratch file, open for reading and writing from its first stage in an
// engine call to the end of the call. Every stage writes its lines from the
// file's first byte on, through the buffer, at offsets kept here (the file's
// own offset is never used), cuts the file to what it wrote and reads that
// back.
struct ScratchFile {
  int fd = -1;
  FileError error;          // the first failure of the stage; 0 while all went well
  std::string buffer = std::string(SCRATCH_BUFFER_BYTES, '\0');  // lines are written straight into it
  std::size_t used = 0;     // bytes of `buffer` not yet handed to the file
  std::size_t written = 0;  // bytes of this stage handed to the file
  std::size_t size = 0;     // bytes the file holds, as far as this call knows
};

// Output buffers and read-back text that the stages reuse from one stage to
// the next, and which scratch files this call has made. Closes the files
// still open when it goes.
struct ScratchFiles {
  ScratchFile w;
  ScratchFile s;
  ScratchFile r;
  std::string text;  // read-back text; grows to the largest stage, never shrinks
  MadeScratch made_w;
  MadeScratch made_s;
  MadeScratch made_r;

  ScratchFiles() = default;
  ~ScratchFiles();
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;
};

// Opens the scratch file `name` for reading and writing, ready for a stage:
// created when missing, its old content replaced by what the stage writes
// (see finish_scratch). It never writes through a link or into a file that
// has another name too or belongs to someone else: such a name is taken
// away and the tool's own file made in its place. Records in `made` that
// this call made the file, and remembers it for removal at a signal. False,
// with `file.error` set, when it cannot be opened.
bool open_scratch(ScratchFile& file, const char* name, MadeScratch& made);

// Starts a stage on an open scratch file: its lines go from the first byte on.
void begin_stage(ScratchFile& file);

// Writes out the rest of the stage and cuts off whatever the file held
// beyond it; the file stays open. True only when every write and the cut
// succeeded.
bool finish_scratch(ScratchFile& file);

// finish_scratch, then closes the file; true only when all of it succeeded.
bool close_scratch(ScratchFile& file);

// Closes the file without writing what is still buffered and without looking
// at the outcome.
void abandon_scratch(ScratchFile& file);

// The sink of a decomposition stage: details to "w_tmp", approximations to
// "s_tmp". It stops the stage at the first failed write of either file.
StageSink decomposition_sink(ScratchFiles& files);

// The sink of a reconstruction stage: y0 and y1 of each output pair, one
// after the other, to "r_tmp". It stops the stage at the first failed write.
StageSink reconstruction_sink(ScratchFiles& files);

// Reads the stage just finished back from the open scratch file `name` into
// `values`: the bytes the stage wrote, exactly values.size() values, no more
// text and no less. A read that fails names the file with its reason; a file
// that holds less, more or other text than was written, with EIO. Reads
// nothing when `values` is empty.
FileFailure read_back(const ScratchFile& file, std::string& text, const char* name, std::span<double> values);

// Reads the whole scratch file `name` into `values`, by its name, as
// another program would find it: exactly values.size() values, nothing more.
// Reads nothing when `values` is empty.
FileFailure read_back(std::string& text, const char* name, std::span<double> values);

// Parses exactly values.size() lines of scratch text, each one number
// followed by "\n" ("inf", "-inf" and "nan" included). False when the text
// holds fewer values, more text, or anything that is not a number.
bool parse_scratch_values(std::string_view text, std::span<double> values);

// Closes every scratch file still open, without looking at the outcome.
void close_open_scratch(ScratchFiles& files);

// Removes the scratch files this call made, "w_tmp", "s_tmp", "r_tmp" in
// this order; a file that is missing or cannot be removed is no error.
void remove_made_scratch(ScratchFiles& files);

}  // namespace dorvenk
