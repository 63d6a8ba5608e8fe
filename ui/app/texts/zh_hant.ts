// Traditional Chinese catalogue.

import type { Catalogue } from "../languages/catalogue";

export const zhHant: Catalogue = {
  common: {
    loading: "載入中...",
    skipToMain: "跳至主要內容",
  },
  routeError: {
    "401": { title: "需要登入", text: "請登入以繼續。" },
    "403": { title: "拒絕存取", text: "您沒有檢視此頁面的權限。" },
    "404": { title: "找不到頁面", text: "您要尋找的頁面不存在或可能已移動。" },
    "500": { title: "出了點問題", text: "發生未預期的錯誤。請重新整理頁面以繼續。" },
    other: { title: "出了點問題", text: "無法完成此要求。請再試一次或重新整理頁面。" },
    refresh: "重新整理頁面",
  },
  auth: {
    email: "電子郵件",
    password: "密碼",
    confirmPassword: "確認密碼",
    invalidEmail: "請輸入有效的電子郵件地址",
    passwordTooShort: "密碼至少需要 8 個字元",
    passwordsDoNotMatch: "兩次輸入的密碼不一致",
    signIn: {
      title: "登入",
      description: "在下方輸入您的電子郵件以登入您的帳戶",
      submit: "登入",
      submitting: "正在登入...",
      forgotPassword: "忘記密碼？",
      noAccount: "還沒有帳戶？",
      signUpLink: "註冊",
    },
    signUp: {
      title: "註冊",
      description: "註冊以開始使用 Ondrel",
      submit: "註冊",
      submitting: "正在建立帳戶...",
      haveAccount: "已有帳戶？",
      signInLink: "登入",
      successTitle: "帳戶已建立！",
      successText: "驗證郵件已寄至 {email}。",
    },
    reset: {
      title: "重設密碼",
      description: "輸入您的電子郵件，我們會寄送重設密碼的連結給您",
      submit: "寄送重設郵件",
      submitting: "正在寄送...",
      successTitle: "重設郵件已寄出！",
      successText: "請查看 {email} 的收件匣。",
      checkTitle: "請查收郵件",
      checkDescription: "如果您是使用電子郵件和密碼註冊的，您將會收到一封密碼重設郵件。",
      checkSpam: "沒有收到郵件？請檢查垃圾郵件資料夾或再試一次。",
      tryAgain: "再試一次",
      backToSignIn: "返回登入",
    },
    error: {
      weakPassword: {
        title: "密碼強度不足",
        text: "您的密碼不符合我們的安全性要求。請選擇更強的密碼。",
      },
      weakPasswordReasons: {
        pwned: "此密碼曾出現在資料外洩事件中。",
        common: "此密碼過於常見。",
        dictionary: "此密碼是字典中的單字。",
        sequential: "此密碼使用了連續的字元序列。",
        repetitive: "此密碼包含重複的字元。",
        short: "此密碼太短。",
        other: "密碼問題：{reason}",
        none: "請混合使用字母、數字和特殊字元。",
      },
      emailNotConfirmed: { title: "需要驗證電子郵件", text: "登入前，請在收件匣中尋找驗證連結。" },
      invalidCredentials: { title: "憑證無效", text: "您輸入的電子郵件或密碼不正確。請再試一次。" },
      signupDisabled: { title: "註冊已停用", text: "帳戶註冊目前已停用。請聯絡支援人員。" },
      emailAddressInvalid: { title: "電子郵件無效", text: "請輸入有效的電子郵件地址。" },
      passwordTooShort: { title: "密碼太短", text: "您的密碼長度必須至少為 8 個字元。" },
      rateLimited: { title: "嘗試次數過多", text: "您的要求次數過多。請稍候再試。" },
      generic: { title: "驗證錯誤", text: "發生驗證錯誤。請再試一次。" },
      network: { text: "連線發生問題。請檢查您的網路連線，然後再試一次。" },
    },
  },
  settings: {
    invalidBuild: { title: "此版本無法啟動" },
  },
  org: {
    setup: { title: "尚無組織", text: "您還不是任何組織的成員。請向您事務所的擁有者索取邀請。" },
    loadFailed: { title: "無法載入組織", retry: "再試一次" },
  },
};
