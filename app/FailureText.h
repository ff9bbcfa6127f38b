#pragma once
// What the window says when a get time brings no time: the status line names the cause;
// the box keeps "时间服务器繁忙！" for a server that says nothing or refuses, and says what
// is wrong for every other cause.

#include <QString>

#include "core/measure/FailureCause.h"
#include "core/measure/Measurement.h"

struct FailureText {
    QString box;
    QString status;
};

// `address` is the server box's text as it was asked (trimmed); `ntsCaFile` the NTS trust
// file the query was given (empty: the system's authorities), named when it cannot be read
// (the failure's detail "trust-file"); a setting NtsCaFile that names no single file
// ("trust-setting") is named too.
FailureText GetTimeFailureText(const sources::Measurement& measurement, const QString& address,
                               const QString& ntsCaFile = QString());

// Why NTS was refused when the setting NtsCaFile names no single file (ServerMemory.h).
QString NtsCaFileRefusedText();
