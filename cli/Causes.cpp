/*
 * Turns a failed query, or a clock that was not set, into a fixed word for programs and one line
 * of text for people. The words come from plain switches over the enumerators. The text starts in
 * CauseText, which takes the socket error's wording when a code was recorded and a wording by
 * cause otherwise, then names the NTP server in front where the failure carries one. Messages go
 * through Clause and the kiss code through rtl::PrintableText, so both are escaped before they
 * join a line.
 */
#include "cli/Causes.h"

#include "cli/CliReport.h"
#include "cli/Format.h"
#include "core/base/rtl/PrintableText.h"

namespace cli {
namespace {

// A message as a clause: its first letter lowered (not an acronym's), the closing full
// stop dropped, on one line, escaped.
std::string Clause(const std::string& message) {
    // OneLine runs first, so the trimming and the capital test see a single line. "Connection
    // refused." becomes "connection refused", while "TLS failed." keeps its capitals because its
    // second letter is one too.
    std::string text = OneLine(message);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z'))) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return rtl::PrintableText(text);
}

// When trimming leaves no words, the number stands alone, "socket error 10061", instead of a blank
// and a bracket.
std::string SocketErrorText(std::int32_t code) {
    const std::string words = Clause(sources::SocketErrorWords(code));
    const std::string number = "socket error " + std::to_string(code);
    return words.empty() ? number : words + " (" + number + ")";
}

// The causes with a case here have a fixed text and ignore f.message. The others use the message,
// and an empty one falls back to a general phrase, so the line still says that something failed.
std::string WithoutCode(const sources::Failure& f) {
    switch (f.cause) {
        case sources::FailureCause::NoAddress:
            return "no host given";
        case sources::FailureCause::KissOfDeath:
            return KissOfDeathText(rtl::PrintableText(f.kissCode));
        case sources::FailureCause::NoAnswer:
            return "no answer (read timed out)";
        case sources::FailureCause::NoTime:
            return "the server closed the connection without sending the time";
        case sources::FailureCause::NoZone:
            return "the time zone could not be read";
        default:
            break;
    }
    const std::string clause = Clause(f.message);
    return clause.empty() ? std::string("the query failed") : clause;
}

}  // namespace

const char* CauseWord(sources::FailureCause cause) {
    using sources::FailureCause;
    // No default, so that a compiler which warns about unhandled enumerators can point at a new
    // cause without a word. UsageText lists the same words and has to change with them.
    switch (cause) {
        case FailureCause::None:
            return "none";
        case FailureCause::NoAddress:
            return "no-address";
        case FailureCause::BadAddress:
            return "bad-address";
        case FailureCause::NoSuchHost:
            return "no-such-host";
        case FailureCause::NameLookupFailed:
            return "name-lookup-failed";
        case FailureCause::Refused:
            return "refused";
        case FailureCause::NoAnswer:
            return "no-answer";
        case FailureCause::Unreachable:
            return "unreachable";
        case FailureCause::KissOfDeath:
            return "kiss-o-death";
        case FailureCause::NotSynchronised:
            return "not-synchronised";
        case FailureCause::NoTime:
            return "no-time";
        case FailureCause::BadAnswer:
            return "bad-answer";
        case FailureCause::NotAuthenticated:
            return "not-authenticated";
        case FailureCause::Certificate:
            return "certificate";
        case FailureCause::KeyExchange:
            return "key-exchange";
        case FailureCause::NoZone:
            return "no-zone";
        case FailureCause::NoResources:
            return "no-resources";
        case FailureCause::Other:
            break;
    }
    return "other";
}

const char* CauseWord(clocksync::Outcome outcome) {
    using clocksync::Outcome;
    // Refused is "system-refused" here, because "refused" already means a server that turned the
    // connection away.
    switch (outcome) {
        case Outcome::Set:
            return "none";
        case Outcome::NotAttempted:
            return "no-time";
        case Outcome::NoRight:
            return "no-right";
        case Outcome::AutomaticSyncOn:
            return "automatic-sync";
        case Outcome::Refused:
            return "system-refused";
        case Outcome::ServiceDidNotAnswer:
            return "service-no-answer";
        case Outcome::ServiceAnswerNotUnderstood:
            return "service-bad-answer";
        case Outcome::BeyondBound:
            return "bound";
        case Outcome::BeforeBuildDay:
            return "before-build";
        case Outcome::NoMajority:
            return "no-majority";
        case Outcome::NoAnswer:
            return "no-answer";
        case Outcome::NotAuthenticated:
            return "not-authenticated";
    }
    return "other";
}

const char* CauseWord(const clocksync::SyncResult& result) {
    // The plan's drift flag counts only for BeyondBound; with another outcome it is ignored and
    // the outcome's own word stands.
    if (result.outcome == clocksync::Outcome::BeyondBound && result.plan.beyondDrift) return "drift-bound";
    return CauseWord(result.outcome);
}

// The match is exact, and an unknown code is appended as it comes, so the caller escapes it first,
// as WithoutCode does.
std::string KissOfDeathText(const std::string& code) {
    if (code == "RATE") return "the server asks us to slow down (kiss-o'-death RATE)";
    if (code == "DENY") return "the server denies us access (kiss-o'-death DENY)";
    if (code == "RSTR") return "the server restricts our access (kiss-o'-death RSTR)";
    if (code == "INIT") return "the server has not synchronised its clock yet (kiss-o'-death INIT)";
    if (code == "STEP") return "the server's clock has just been stepped (kiss-o'-death STEP)";
    return "the server sent the kiss-o'-death code " + code;
}

std::string CauseText(const sources::Failure& f) {
    // A bad address keeps its own message even when a socket code was recorded. For other causes
    // the code wins, so a NoAnswer with a code reads as a socket error, not as "no answer (read
    // timed out)".
    const std::string text =
        f.lastError && f.cause != sources::FailureCause::BadAddress ? SocketErrorText(*f.lastError) : WithoutCode(f);
    // The line names the key-exchange server; the failure was the NTP server's.
    if (!f.ntpHost.empty())
        return "NTP server " + Endpoint(f.ntpHost, f.ntpPort) + " (named by the key exchange): " + text;
    return text;
}

}  // namespace cli
