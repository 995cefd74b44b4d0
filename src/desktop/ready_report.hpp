// The booth's side of the ready file: {"ready":true} once the console serves, {"error":text} when the
// start failed. The launcher polls the file; once it has gone, nobody is waiting and a failed write
// is ignored.
#pragma once

#include <iosfwd>
#include <string>

namespace pellora::desktop {

void reportReady(std::ostream& err);
void reportStartFailure(const std::string& message, std::ostream& err);

}  // namespace pellora::desktop
