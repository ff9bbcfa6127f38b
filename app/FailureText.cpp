/*
 * Builds the two texts of a failed get time, one for the message box and one for the status line.
 * GetTimeFailureText takes the cause from sources::CauseOf and fills in details from the
 * measurement's failure, such as host, port or kiss code. Plain makes both texts from one cause,
 * while a server that refuses, stays silent or sends a kiss gets the busy box and has its cause in
 * the status line alone. Causes without a text of their own leave the switch for the general
 * message at the end.
 */
#include "app/FailureText.h"

#include <QCoreApplication>

namespace {

struct FailureTexts {
    Q_DECLARE_TR_FUNCTIONS(FailureTexts)
};

// The status line's start, before the cause.
QString NotGot(const QString& cause) { return FailureTexts::tr("网络时间未获取：%1").arg(cause); }
// Shared by the three busy-server causes, so that their boxes read alike.
QString ServerBusy() { return FailureTexts::tr("时间服务器繁忙！"); }

// The box for a cause that is no busy server: the cause itself, with an exclamation mark.
FailureText Plain(const QString& cause) { return {FailureTexts::tr("%1！").arg(cause), NotGot(cause)}; }

// Why an NTS server's certificate was refused; a clock far off makes a good certificate
// look expired or not yet valid, so those two say so.
QString CertificateText(const std::string& detail) {
    // The detail is compared exactly, so these strings must match the ones the failure carries;
    // another spelling gets the general text at the end.
    if (detail == "unknown-issuer") return FailureTexts::tr("服务器的证书不是本机信任的机构签发的");
    if (detail == "name-mismatch") return FailureTexts::tr("服务器的证书是发给另一个名字的");
    if (detail == "not-yet-valid") return FailureTexts::tr("按本机时钟，服务器的证书尚未生效（本机时钟可能严重不准）");
    if (detail == "expired") return FailureTexts::tr("按本机时钟，服务器的证书已过期（本机时钟可能严重不准）");
    return FailureTexts::tr("服务器的证书未通过验证");
}

// RATE asks for fewer queries and has its own sentence; every other code reads as a refusal.
// "DENY" gives "服务器拒绝提供时间（kiss-o'-death DENY）".
QString KissText(const std::string& code) {
    const QString kiss = QString::fromStdString(code);
    if (code == "RATE") return FailureTexts::tr("服务器要求降低查询频率（kiss-o'-death %1）").arg(kiss);
    return FailureTexts::tr("服务器拒绝提供时间（kiss-o'-death %1）").arg(kiss);
}

}  // namespace

QString NtsCaFileRefusedText() { return FailureTexts::tr("设置 NtsCaFile 不是一个文件路径，未使用 NTS"); }

FailureText GetTimeFailureText(const sources::Measurement& m, const QString& address, const QString& ntsCaFile) {
    const sources::Failure& f = m.failure;
    switch (sources::CauseOf(m)) {
        case sources::FailureCause::NoAddress:
            return {FailureTexts::tr("请填写服务器地址！"), NotGot(FailureTexts::tr("未填写服务器地址"))};
        case sources::FailureCause::BadAddress:
            // The address as typed and the list of accepted forms go into the box only, which
            // keeps the status text to one short line.
            return {
                FailureTexts::tr("服务器地址无效：%1\n可用的写法：\n主机名\n主机名:端口\nntp://主机名[:端口]\nnts://"
                                 "主机名[:端口]\n（端口为 1 到 65535）")
                    .arg(address),
                NotGot(FailureTexts::tr("服务器地址无效"))};
        case sources::FailureCause::NoSuchHost:
            return Plain(FailureTexts::tr("找不到服务器 %1").arg(QString::fromStdString(f.host)));
        case sources::FailureCause::NameLookupFailed:
            return Plain(
                FailureTexts::tr("无法查询服务器 %1 的地址（域名解析失败）").arg(QString::fromStdString(f.host)));
        case sources::FailureCause::Refused:
            return {ServerBusy(), NotGot(FailureTexts::tr("服务器拒绝了查询（端口 %1）").arg(f.port))};
        case sources::FailureCause::NoAnswer:
            return {ServerBusy(), NotGot(FailureTexts::tr("服务器无应答"))};
        case sources::FailureCause::KissOfDeath:
            return {ServerBusy(), NotGot(KissText(f.kissCode))};
        case sources::FailureCause::NoTime:
            // Traced through Plain: the box reads "服务器未发送时间！" and the status "网络时间未获取：服务器未发送时间".
            return Plain(FailureTexts::tr("服务器未发送时间"));
        case sources::FailureCause::BadAnswer:
            return Plain(FailureTexts::tr("服务器的应答不可用"));
        case sources::FailureCause::NotSynchronised:
            return Plain(FailureTexts::tr("服务器的时钟尚未同步"));
        case sources::FailureCause::NotAuthenticated:
            return Plain(FailureTexts::tr("服务器的应答未通过 NTS 认证"));
        case sources::FailureCause::Unreachable:
            return Plain(FailureTexts::tr("网络不通，无法到达服务器"));
        case sources::FailureCause::NoZone:
            return Plain(FailureTexts::tr("无法读取本机时区"));
        case sources::FailureCause::Certificate:
            return Plain(CertificateText(f.detail));
        case sources::FailureCause::KeyExchange:
            // No key exchange was tried: the authorities to trust could not be had.
            if (f.detail == "trust-setting") return Plain(NtsCaFileRefusedText());
            // The path comes from the caller's ntsCaFile, not from the failure, so the caller has
            // to pass the file this query was given.
            if (f.detail == "trust-file")
                return Plain(FailureTexts::tr("无法读取 NTS 信任的证书文件 %1").arg(ntsCaFile));
            return Plain(FailureTexts::tr("NTS 密钥交换失败"));
        // These leave the switch on purpose, to be told apart only by an error number, if there is
        // one.
        case sources::FailureCause::None:  // a time that could not be shown
        case sources::FailureCause::NoResources:
        case sources::FailureCause::Other:
            break;
    }
    // Tests whether a number is there, not its value: a stored 0 would still be shown as "错误 0".
    if (f.lastError) return Plain(FailureTexts::tr("查询失败（错误 %1）").arg(*f.lastError));
    return Plain(FailureTexts::tr("查询失败"));
}
