#include "app/FailureText.h"

namespace {

const QString kNotGot = QStringLiteral("网络时间未获取：");
const QString kServerBusy = QStringLiteral("时间服务器繁忙！");
const QString kAddressForms = QStringLiteral(
    "可用的写法：\n主机名\n主机名:端口\nntp://主机名[:端口]\nnts://主机名[:端口]\n（端口为 1 到 65535）");

// The box for a cause that is no busy server: the cause itself, with an exclamation mark.
FailureText Plain(const QString& cause) { return {cause + QStringLiteral("！"), kNotGot + cause}; }

// Why an NTS server's certificate was refused; a clock far off makes a good certificate
// look expired or not yet valid, so those two say so.
QString CertificateText(const std::string& detail) {
    if (detail == "unknown-issuer") return QStringLiteral("服务器的证书不是本机信任的机构签发的");
    if (detail == "name-mismatch") return QStringLiteral("服务器的证书是发给另一个名字的");
    if (detail == "not-yet-valid") return QStringLiteral("按本机时钟，服务器的证书尚未生效（本机时钟可能严重不准）");
    if (detail == "expired") return QStringLiteral("按本机时钟，服务器的证书已过期（本机时钟可能严重不准）");
    return QStringLiteral("服务器的证书未通过验证");
}

QString KissText(const std::string& code) {
    const QString kiss = QStringLiteral("（kiss-o'-death %1）").arg(QString::fromStdString(code));
    if (code == "RATE") return QStringLiteral("服务器要求降低查询频率") + kiss;
    return QStringLiteral("服务器拒绝提供时间") + kiss;
}

}  // namespace

FailureText GetTimeFailureText(const sources::Measurement& m, const QString& address) {
    const sources::Failure& f = m.failure;
    switch (sources::CauseOf(m)) {
        case sources::FailureCause::NoAddress:
            return {QStringLiteral("请填写服务器地址！"), kNotGot + QStringLiteral("未填写服务器地址")};
        case sources::FailureCause::BadAddress:
            return {QStringLiteral("服务器地址无效：%1\n%2").arg(address, kAddressForms),
                    kNotGot + QStringLiteral("服务器地址无效")};
        case sources::FailureCause::NoSuchHost:
            return Plain(QStringLiteral("找不到服务器 %1").arg(QString::fromStdString(f.host)));
        case sources::FailureCause::NameLookupFailed:
            return Plain(
                QStringLiteral("无法查询服务器 %1 的地址（域名解析失败）").arg(QString::fromStdString(f.host)));
        case sources::FailureCause::Refused:
            return {kServerBusy, kNotGot + QStringLiteral("服务器拒绝了查询（端口 %1）").arg(f.port)};
        case sources::FailureCause::NoAnswer:
            return {kServerBusy, kNotGot + QStringLiteral("服务器无应答")};
        case sources::FailureCause::KissOfDeath:
            return {kServerBusy, kNotGot + KissText(f.kissCode)};
        case sources::FailureCause::NoTime:
            return Plain(QStringLiteral("服务器未发送时间"));
        case sources::FailureCause::BadAnswer:
            return Plain(QStringLiteral("服务器的应答不可用"));
        case sources::FailureCause::NotSynchronised:
            return Plain(QStringLiteral("服务器的时钟尚未同步"));
        case sources::FailureCause::NotAuthenticated:
            return Plain(QStringLiteral("服务器的应答未通过 NTS 认证"));
        case sources::FailureCause::Unreachable:
            return Plain(QStringLiteral("网络不通，无法到达服务器"));
        case sources::FailureCause::NoZone:
            return Plain(QStringLiteral("无法读取本机时区"));
        case sources::FailureCause::Certificate:
            return Plain(CertificateText(f.detail));
        case sources::FailureCause::KeyExchange:
            return Plain(QStringLiteral("NTS 密钥交换失败"));
        case sources::FailureCause::None:  // a time that could not be shown
        case sources::FailureCause::NoResources:
        case sources::FailureCause::Other:
            break;
    }
    if (f.lastError) return Plain(QStringLiteral("查询失败（错误 %1）").arg(*f.lastError));
    return Plain(QStringLiteral("查询失败"));
}
