<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>Sarnovik[毫秒级]</source>
        <translation>Sarnovik[ms]</translation>
    </message>
</context>
<context>
    <name>ClockOutcomeTexts</name>
    <message>
        <source>系统时间未校验：服务器未发送时间</source>
        <translation>Clock not set: the server sent no time</translation>
    </message>
    <message>
        <source>系统时间未校验：没有修改系统时间的权限</source>
        <translation>Clock not set: no right to change the system time</translation>
    </message>
    <message>
        <source>系统时间未校验：系统已开启自动时间同步（可用 timedatectl set-ntp false 关闭）</source>
        <translation>Clock not set: automatic time synchronisation is on (timedatectl set-ntp false turns it off)</translation>
    </message>
    <message>
        <source>系统时间未校验：系统时间服务没有应答</source>
        <translation>Clock not set: the system&apos;s time service did not answer</translation>
    </message>
    <message>
        <source>系统时间未校验：系统时间服务的应答无法识别</source>
        <translation>Clock not set: the system&apos;s time service gave an answer that is neither success nor an error</translation>
    </message>
    <message>
        <source>系统时间未校验：网络时间与本机时间相差过大</source>
        <translation>Clock not set: the network time is too far from the system time</translation>
    </message>
    <message>
        <source>系统时间未校验：网络时间早于本程序的编译日期，不可信</source>
        <translation>Clock not set: the network time lies before this program was built and cannot be trusted</translation>
    </message>
    <message>
        <source>系统时间未校验：时间服务器之间的时间不一致</source>
        <translation>Clock not set: the time servers do not agree</translation>
    </message>
    <message>
        <source>系统时间未校验：没有经过认证（NTS）的时间服务器应答</source>
        <translation>Clock not set: no time server gave an authenticated (NTS) answer</translation>
    </message>
    <message>
        <source>时间服务器繁忙...</source>
        <translation>Time server busy...</translation>
    </message>
    <message>
        <source>系统时间未校验：系统拒绝了新时间</source>
        <translation>Clock not set: the system refused the new time</translation>
    </message>
    <message>
        <source>系统已开启自动时间同步</source>
        <translation>Automatic time synchronisation is on</translation>
    </message>
    <message>
        <source>系统未开启自动时间同步</source>
        <translation>Automatic time synchronisation is off</translation>
    </message>
</context>
<context>
    <name>FailureTexts</name>
    <message>
        <source>网络时间未获取：%1</source>
        <translation>No network time: %1</translation>
    </message>
    <message>
        <source>时间服务器繁忙！</source>
        <translation>The time server is busy!</translation>
    </message>
    <message>
        <source>%1！</source>
        <translation>%1!</translation>
    </message>
    <message>
        <source>服务器的证书不是本机信任的机构签发的</source>
        <translation>The server&apos;s certificate is not issued by an authority this computer trusts</translation>
    </message>
    <message>
        <source>服务器的证书是发给另一个名字的</source>
        <translation>The server&apos;s certificate is made out to another name</translation>
    </message>
    <message>
        <source>按本机时钟，服务器的证书尚未生效（本机时钟可能严重不准）</source>
        <translation>By this computer&apos;s clock the server&apos;s certificate is not valid yet (the clock may be badly wrong)</translation>
    </message>
    <message>
        <source>按本机时钟，服务器的证书已过期（本机时钟可能严重不准）</source>
        <translation>By this computer&apos;s clock the server&apos;s certificate has expired (the clock may be badly wrong)</translation>
    </message>
    <message>
        <source>服务器的证书未通过验证</source>
        <translation>The server&apos;s certificate was refused</translation>
    </message>
    <message>
        <source>服务器要求降低查询频率（kiss-o&apos;-death %1）</source>
        <translation>The server asks to be asked less often (kiss-o&apos;-death %1)</translation>
    </message>
    <message>
        <source>服务器拒绝提供时间（kiss-o&apos;-death %1）</source>
        <translation>The server refuses to give the time (kiss-o&apos;-death %1)</translation>
    </message>
    <message>
        <source>请填写服务器地址！</source>
        <translation>Please enter a server address!</translation>
    </message>
    <message>
        <source>未填写服务器地址</source>
        <translation>No server address given</translation>
    </message>
    <message>
        <source>服务器地址无效：%1
可用的写法：
主机名
主机名:端口
ntp://主机名[:端口]
nts://主机名[:端口]
（端口为 1 到 65535）</source>
        <translation>Not a valid server address: %1
Addresses take these forms:
host
host:port
ntp://host[:port]
nts://host[:port]
(ports 1 to 65535)</translation>
    </message>
    <message>
        <source>服务器地址无效</source>
        <translation>Not a valid server address</translation>
    </message>
    <message>
        <source>找不到服务器 %1</source>
        <translation>Server %1 not found</translation>
    </message>
    <message>
        <source>服务器拒绝了查询（端口 %1）</source>
        <translation>The server refused the query (port %1)</translation>
    </message>
    <message>
        <source>服务器无应答</source>
        <translation>The server did not answer</translation>
    </message>
    <message>
        <source>服务器未发送时间</source>
        <translation>The server sent no time</translation>
    </message>
    <message>
        <source>服务器的应答不可用</source>
        <translation>The server&apos;s answer holds no usable time</translation>
    </message>
    <message>
        <source>网络不通，无法到达服务器</source>
        <translation>The network cannot reach the server</translation>
    </message>
    <message>
        <source>无法读取本机时区</source>
        <translation>This computer&apos;s time zone cannot be read</translation>
    </message>
    <message>
        <source>NTS 密钥交换失败</source>
        <translation>The NTS key exchange failed</translation>
    </message>
    <message>
        <source>查询失败（错误 %1）</source>
        <translation>The query failed (error %1)</translation>
    </message>
    <message>
        <source>查询失败</source>
        <translation>The query failed</translation>
    </message>
    <message>
        <source>无法读取 NTS 信任的证书文件 %1</source>
        <translation>The NTS trust file %1 cannot be read</translation>
    </message>
    <message>
        <source>设置 NtsCaFile 不是一个文件路径，未使用 NTS</source>
        <translation>The setting NtsCaFile is not one file path; NTS is not used</translation>
    </message>
    <message>
        <source>无法查询服务器 %1 的地址（域名解析失败）</source>
        <translation>The address of the server %1 could not be looked up (name resolution failed)</translation>
    </message>
    <message>
        <source>服务器的时钟尚未同步</source>
        <translation>The server&apos;s clock is not synchronised</translation>
    </message>
    <message>
        <source>服务器的应答未通过 NTS 认证</source>
        <translation>The server&apos;s answer failed NTS authentication</translation>
    </message>
</context>
<context>
    <name>LargeStepTexts</name>
    <message>
        <source>服务器：%1
%2%3
%4%5
%6，超过 %7 秒。
仍要按服务器的时间校对本机时间吗？</source>
        <translation>Server: %1
%2%3
%4%5
%6, more than %7 s.
Set this computer&apos;s clock to the server&apos;s time all the same?</translation>
    </message>
</context>
<context>
    <name>NetworkTimeTexts</name>
    <message>
        <source>本机时间与网络时间相差 %1 秒</source>
        <translation>This clock is %1 s from the network time</translation>
    </message>
    <message>
        <source>本机时间比网络时间慢 %1 秒</source>
        <translation>This clock is %1 s behind the network time</translation>
    </message>
    <message>
        <source>本机时间比网络时间快 %1 秒</source>
        <translation>This clock is %1 s ahead of the network time</translation>
    </message>
    <message>
        <source>%1（误差 ±%2 秒）</source>
        <translation>%1 (error ±%2 s)</translation>
    </message>
    <message>
        <source>本机时间与网络时间一致（误差 ±%1 秒以内）</source>
        <translation>This clock agrees with the network time (within ±%1 s)</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>系统时间未校验：%1</source>
        <translation>Clock not set: %1</translation>
    </message>
    <message>
        <source>Sarnovik[毫秒级]</source>
        <translation>Sarnovik[ms]</translation>
    </message>
    <message>
        <source>网络地址</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>获取时间(&amp;G)</source>
        <translation>&amp;Get time</translation>
    </message>
    <message>
        <source>校对时间(&amp;A)</source>
        <translation>&amp;Adjust clock</translation>
    </message>
    <message>
        <source>系统时间：</source>
        <translation>System time: </translation>
    </message>
    <message>
        <source>网络时间：</source>
        <translation>Network time: </translation>
    </message>
    <message>
        <source>退出程序(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>软件升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>绿色版 免安装 无广告 无插件</source>
        <translation>Portable, no installer, no ads, no plug-ins</translation>
    </message>
    <message>
        <source>请稍候正在获取时间...</source>
        <translation>Please wait, getting the time...</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>（已通过 NTS 认证）</source>
        <translation> (authenticated by NTS)</translation>
    </message>
    <message>
        <source>请稍候正在校验时间...</source>
        <translation>Please wait, setting the clock...</translation>
    </message>
    <message>
        <source>系统时间校验成功！</source>
        <translation>The system clock has been set!</translation>
    </message>
    <message>
        <source>时间服务器繁忙...</source>
        <translation>Time server busy...</translation>
    </message>
    <message>
        <source>系统时间未校验：与网络时间相差超过 %1 秒，已取消</source>
        <translation>Clock not set: more than %1 s from the network time, cancelled</translation>
    </message>
    <message>
        <source>未能打开浏览器，请手动访问升级页面：</source>
        <translation>No browser could be opened; please visit the upgrade page yourself:</translation>
    </message>
    <message>
        <source>正在获取(&amp;G)</source>
        <translation>&amp;Getting...</translation>
    </message>
    <message>
        <source>等待获取(&amp;G)</source>
        <translation>&amp;Get queued</translation>
    </message>
    <message>
        <source>正在校对(&amp;A)</source>
        <translation>&amp;Adjusting...</translation>
    </message>
    <message>
        <source>等待校对(&amp;A)</source>
        <translation>&amp;Adjust queued</translation>
    </message>
    <message>
        <source>系统时间已校对：%1 台服务器中 %2 台的时间一致</source>
        <translation>Clock set: %2 of the %1 servers agree on the time</translation>
    </message>
    <message>
        <source>%1（询问了 %2 台服务器，%3 台应答）</source>
        <translation>%1 (%2 servers asked, %3 answered)</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>偏差记录…</source>
        <translation>Offset history…</translation>
    </message>
</context>
<context>
    <name>sarnovik::HistoryDialog</name>
    <message>
        <source>偏差记录</source>
        <translation>Offset history</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>偏差（秒）</source>
        <translation>Offset (s)</translation>
    </message>
    <message>
        <source>误差（秒）</source>
        <translation>Error (s)</translation>
    </message>
    <message>
        <source>NTS 认证</source>
        <translation>NTS authenticated</translation>
    </message>
    <message>
        <source>每 64 秒测量一次</source>
        <translation>Measure every 64 s</translation>
    </message>
    <message>
        <source>打开本窗口期间，每 64 秒询问一次服务器地址框中的服务器；服务器拒绝（kiss-o&apos;-death）时停止</source>
        <translation>While this window is open, ask the server in the server box every 64 s; stops when the server refuses (kiss-o&apos;-death)</translation>
    </message>
    <message>
        <source>复制为 CSV</source>
        <translation>Copy as CSV</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
</context>
<context>
    <name>sarnovik::SettingsDialog</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>本机信任的证书机构</source>
        <translation>This computer&apos;s certificate authorities</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>NTS 信任的证书文件</source>
        <translation>NTS trust file</translation>
    </message>
    <message>
        <source>PEM 证书 (*.pem *.crt);;所有文件 (*)</source>
        <translation>PEM certificates (*.pem *.crt);;All files (*)</translation>
    </message>
    <message>
        <source>NTS 信任的证书：</source>
        <translation>NTS trusts:</translation>
    </message>
    <message>
        <source>每行一个地址，例如 ntp://127.0.0.1</source>
        <translation>One address a line, e.g. ntp://127.0.0.1</translation>
    </message>
    <message>
        <source>校对时间时另外询问的服务器：</source>
        <translation>Further servers to ask when setting the clock:</translation>
    </message>
    <message>
        <source>多台服务器时，按其中多数一致的时间校对</source>
        <translation>With several servers the clock follows the majority that agree</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>The system&apos;s</translation>
    </message>
    <message>
        <source>语言：</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>语言在下次启动时生效</source>
        <translation>A new language shows at the next start</translation>
    </message>
    <message>
        <source>无法读取证书文件 %1</source>
        <translation>%1 cannot be read</translation>
    </message>
</context>
<context>
    <name>skin::TSkinTitleBar</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>还原(&amp;R)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>最小化(&amp;N)</source>
        <translation>Mi&amp;nimize</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
</TS>
