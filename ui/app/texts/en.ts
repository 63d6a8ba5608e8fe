// English catalogue: the page's texts by group. Its shape is the shape every other catalogue must have.

export const en = {
  common: {
    loading: "Loading...",
    skipToMain: "Skip to main content",
  },
  routeError: {
    "401": { title: "Sign in required", text: "Please sign in to continue." },
    "403": { title: "Access denied", text: "You do not have permission to view this page." },
    "404": { title: "Page not found", text: "The page you are looking for does not exist or may have moved." },
    "500": { title: "Something went wrong", text: "An unexpected error occurred. Please refresh the page to continue." },
    other: {
      title: "Something went wrong",
      text: "This request could not be completed. Please try again or refresh the page.",
    },
    refresh: "Refresh Page",
  },
  auth: {
    email: "Email",
    password: "Password",
    confirmPassword: "Confirm Password",
    invalidEmail: "Please enter a valid email address",
    passwordTooShort: "Password must be at least 8 characters",
    passwordsDoNotMatch: "Passwords do not match",
    signIn: {
      title: "Sign in",
      description: "Enter your email below to sign in to your account",
      submit: "Sign in",
      submitting: "Signing in...",
      forgotPassword: "Forgot your password?",
      noAccount: "Don't have an account?",
      signUpLink: "Sign up",
    },
    signUp: {
      title: "Sign up",
      description: "Sign up to get started with Ondrel",
      submit: "Sign up",
      submitting: "Creating an account...",
      haveAccount: "Already have an account?",
      signInLink: "Sign in",
      successTitle: "Account created!",
      successText: "Verification email sent to {email}.",
    },
    reset: {
      title: "Reset Your Password",
      description: "Type in your email and we'll send you a link to reset your password",
      submit: "Send reset email",
      submitting: "Sending...",
      successTitle: "Reset email sent!",
      successText: "Check your inbox at {email}.",
      checkTitle: "Check Your Email",
      checkDescription: "If you registered using your email and password, you will receive a password reset email.",
      checkSpam: "Didn't receive the email? Check your spam folder or try again.",
      tryAgain: "Try again",
      backToSignIn: "Back to sign in",
    },
    error: {
      weakPassword: {
        title: "Password Too Weak",
        text: "Your password doesn't meet our security requirements. Please choose a stronger password.",
      },
      weakPasswordReasons: {
        pwned: "This password has appeared in a data breach.",
        common: "This password is too common.",
        dictionary: "This password is a dictionary word.",
        sequential: "This password uses a sequence of characters.",
        repetitive: "This password repeats characters.",
        short: "This password is too short.",
        other: "Password issue: {reason}",
        none: "Please use a mix of letters, numbers, and special characters.",
      },
      emailNotConfirmed: {
        title: "Email Verification Required",
        text: "Please check your inbox for a verification link before signing in.",
      },
      invalidCredentials: {
        title: "Invalid Credentials",
        text: "The email or password you entered is incorrect. Please try again.",
      },
      signupDisabled: {
        title: "Sign Up Disabled",
        text: "Account registration is currently disabled. Please contact support.",
      },
      emailAddressInvalid: { title: "Invalid Email", text: "Please enter a valid email address." },
      passwordTooShort: { title: "Password Too Short", text: "Your password must be at least 8 characters long." },
      rateLimited: {
        title: "Too Many Attempts",
        text: "You've made too many requests. Please wait a moment before trying again.",
      },
      generic: { title: "Authentication Error", text: "An authentication error occurred. Please try again." },
      network: {
        text: "We're having trouble connecting. Please check your internet connection and try again.",
      },
    },
  },
  settings: {
    invalidBuild: { title: "This build cannot start" },
  },
  org: {
    setup: {
      title: "No organisation yet",
      text: "You are not a member of any organisation yet. Ask your firm's owner to invite you.",
    },
    loadFailed: { title: "Organisations could not be loaded", retry: "Try again" },
  },
  tabBar: {
    new: "New",
    close: "Close",
  },
  chatTabs: {
    newChat: "New chat",
    newTabDisabled: "Close a tab to free up memory.",
    tabsLabel: "Conversations",
    panelLabel: "Chat",
    emptyChat: "Start a conversation with the assistant.",
  },
} as const;
