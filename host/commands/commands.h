// The commands beside the program's own run: `korvan show` (pilot portraits at a glance),
// `korvan put` (the whole job in one command line), and `korvan history` and `korvan restore`
// (the kept versions of a pilot, and one of them back).
#pragma once

#include <string>
#include <vector>

#include "host/commands/portrait.h"
#include "host/core/host.h"

namespace host {

// korvan show FILE.CHR... [--png OUT.png]: the portraits in this terminal, or a contact sheet
// as a PNG. Status 0 when every file held a portrait, 1 when any did not, 2 on bad arguments.
int ShowCommand(const std::vector<std::string>& args);

// korvan put PICTURE PILOT [--at X,Y | --crop X,Y,WIDTH | --face N] [--preview OUT.png]
// [--convert yes|no] [--black transparent|opaque]: runs `program` through the headless host and
// answers its questions; a photo is framed around its largest face first (its near-black pixels
// see-through with --black transparent). The status is the run's, 2 for bad arguments or a crop
// that cannot be taken; --preview writes only its picture (for a GIF, from a run on a copy of
// the pilot).
int PutCommand(const std::vector<std::string>& args, const Program& program);

// korvan history PILOT [--png OUT.png]: the versions of the pilot file kept in the history,
// newest first, numbered from 1 (the oldest, its original), with how each one's portrait
// compares with the current one; --png writes a sheet of their portraits too. Status 0, 1 when
// the sheet cannot be written, 2 for bad arguments, an unknown pilot, a folder in use or a
// history that cannot be read.
int HistoryCommand(const std::vector<std::string>& args);

// korvan restore PILOT [N]: puts version N (default 1, the original) back, whole or not at all,
// after keeping the current file in the history, and shows the portrait as `show` does. A
// version that is the current file changes nothing. Status 0, 1 when the current file cannot be
// kept or the pilot cannot be written (it is then as it was), 2 as for history, or for a version
// that is not kept.
int RestoreCommand(const std::vector<std::string>& args);

}  // namespace host
