// Simplified Chinese catalogue.

import type { Catalogue } from "../languages/catalogue";

export const zh: Catalogue = {
  common: {
    loading: "加载中...",
    skipToMain: "跳到主要内容",
  },
  routeError: {
    "401": { title: "需要登录", text: "请登录以继续。" },
    "403": { title: "拒绝访问", text: "您没有查看此页面的权限。" },
    "404": { title: "找不到页面", text: "您要查找的页面不存在或已被移动。" },
    "500": { title: "出了点问题", text: "发生意外错误。请刷新页面以继续。" },
    other: { title: "出了点问题", text: "无法完成此请求。请重试或刷新页面。" },
    refresh: "刷新页面",
  },
  auth: {
    email: "电子邮件",
    password: "密码",
    confirmPassword: "确认密码",
    invalidEmail: "请输入有效的电子邮件地址",
    passwordTooShort: "密码至少需要 8 个字符",
    passwordsDoNotMatch: "两次输入的密码不一致",
    signIn: {
      title: "登录",
      description: "在下方输入您的电子邮件以登录您的账户",
      submit: "登录",
      submitting: "正在登录...",
      forgotPassword: "忘记密码？",
      noAccount: "还没有账户？",
      signUpLink: "注册",
    },
    signUp: {
      title: "注册",
      description: "注册以开始使用 Ondrel",
      submit: "注册",
      submitting: "正在创建账户...",
      haveAccount: "已有账户？",
      signInLink: "登录",
      successTitle: "账户已创建！",
      successText: "验证邮件已发送至 {email}。",
    },
    reset: {
      title: "重置密码",
      description: "输入您的电子邮件，我们会向您发送重置密码的链接",
      submit: "发送重置邮件",
      submitting: "正在发送...",
      successTitle: "重置邮件已发送！",
      successText: "请查看 {email} 的收件箱。",
      checkTitle: "请查收邮件",
      checkDescription: "如果您是使用电子邮件和密码注册的，您将收到一封密码重置邮件。",
      checkSpam: "没有收到邮件？请检查垃圾邮件文件夹或重试。",
      tryAgain: "重试",
      backToSignIn: "返回登录",
    },
    error: {
      weakPassword: {
        title: "密码强度不足",
        text: "您的密码不符合我们的安全要求。请选择一个更强的密码。",
      },
      weakPasswordReasons: {
        pwned: "此密码曾出现在数据泄露中。",
        common: "此密码过于常见。",
        dictionary: "此密码是一个字典单词。",
        sequential: "此密码使用了连续的字符序列。",
        repetitive: "此密码包含重复的字符。",
        short: "此密码太短。",
        other: "密码问题：{reason}",
        none: "请混合使用字母、数字和特殊字符。",
      },
      emailNotConfirmed: { title: "需要验证电子邮件", text: "登录前，请在收件箱中查找验证链接。" },
      invalidCredentials: { title: "凭据无效", text: "您输入的电子邮件或密码不正确。请重试。" },
      signupDisabled: { title: "注册已停用", text: "账户注册目前已停用。请联系支持人员。" },
      emailAddressInvalid: { title: "电子邮件无效", text: "请输入有效的电子邮件地址。" },
      passwordTooShort: { title: "密码太短", text: "您的密码长度必须至少为 8 个字符。" },
      rateLimited: { title: "尝试次数过多", text: "您的请求过多。请稍候再试。" },
      generic: { title: "身份验证错误", text: "发生身份验证错误。请重试。" },
      network: { text: "连接出现问题。请检查您的网络连接，然后重试。" },
    },
  },
  settings: {
    invalidBuild: { title: "此版本无法启动" },
  },
  org: {
    setup: { title: "尚无组织", text: "您还不是任何组织的成员。请向您事务所的所有者索取邀请。" },
    loadFailed: { title: "无法加载组织", retry: "重试" },
  },
};
