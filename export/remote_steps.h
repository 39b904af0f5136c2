// The small steps the upload rules take on the server, each with what its failure means: done,
// refused by the server's answer, or not answered at all.
#pragma once

#include <cstdint>
#include <string>

#include "net/inet.h"

enum class Step { kDone, kRefused, kNoAnswer };

// The step the layer's last call on this thread was: kRefused when the server answered with an
// error (12003), kNoAnswer for anything else.
Step StepOf(bool ok);
// How a file that got no answer ended: kTimedOut when the server let the time run out (it may
// be frozen), else kNetworkFailure.
UploadOutcome NoAnswerOutcome();

Step RenameStep(InternetHandle connection, const std::string& from, const std::string& to);
// A deletion whose failure changes nothing for the caller (a stray file of ours stays).
void DeleteQuietly(InternetHandle connection, const std::string& name);

// Whether the server has the file `name`, by SIZE: kThere (with its size in `*size` when
// given), kGone (550: no such file), kUnknown (a server that does not know SIZE, or no answer).
enum class Presence { kThere, kGone, kUnknown };
Presence PresenceOf(InternetHandle connection, const std::string& name, uint64_t* size = nullptr);
