#pragma once
// The SNTP client's result as this layer hands it up (for the sources in this folder).

#include "core/measure/NtpAnswer.h"
#include "core/protocols/sntp/SntpClient.h"

namespace sources {

NtpAnswer NtpAnswerOf(const sntp::SntpResult& result);

}  // namespace sources
