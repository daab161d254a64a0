<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CheckSignOutView</name>
    <message>
        <source>退出提示</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>确认退出登录吗？</source>
        <translation>Log out now?</translation>
    </message>
    <message>
        <source>确认退出吗？</source>
        <translation>Exit now?</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>CancelConfirmView</name>
    <message>
        <source>系统提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>该目录已存在重名文件，是否替换已重名的文件</source>
        <translation>Files with the same names already exist in this folder. Replace them?</translation>
    </message>
    <message>
        <source>取消替换</source>
        <translation>Keep existing</translation>
    </message>
    <message>
        <source>确认替换</source>
        <translation>Replace</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>手机扫码登录</source>
        <translation>Scan with your phone to log in</translation>
    </message>
</context>
<context>
    <name>LumeviaMainWindowView</name>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>个人中心</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>TfCardPathSelectShow</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
</context>
</TS>
