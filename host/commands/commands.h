// The commands beside the program's own run: `korvan show` (pilot portraits at a glance) and
// `korvan put` (the whole job in one command line).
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
// answers its questions; a photo is framed around its largest face first. The status is the
// run's, 2 for bad arguments or a crop that cannot be taken; --preview writes only its picture.
int PutCommand(const std::vector<std::string>& args, const Program& program);

}  // namespace host
