#pragma once
// The platform services of a run: the app's configuration (beside the preference store), the
// web address opener, the package id, and the advertising provider chosen by --ads.

#include <string>

#include "app/Options.h"

namespace app {

/// The package id of the app when the configuration names none.
constexpr const char* defaultPackageId = "org.skirmish.game";

/// Installs the services into the running engine; false with `error` for a bad --ads mode.
/// `windowed`: a real window (the system opens web addresses); `drawn`: frames are drawn (the
/// test advertisements can be seen).
bool installServices(const Options& options, const std::string& prefsPath, bool windowed, bool drawn,
                     std::string& error);

}  // namespace app
