// Spanish catalogue.

import type { Catalogue } from "../languages/catalogue";

export const es: Catalogue = {
  common: {
    loading: "Cargando...",
    skipToMain: "Saltar al contenido principal",
  },
  routeError: {
    "401": { title: "Es necesario iniciar sesión", text: "Inicie sesión para continuar." },
    "403": { title: "Acceso denegado", text: "No tiene permiso para ver esta página." },
    "404": { title: "Página no encontrada", text: "La página que busca no existe o puede haberse movido." },
    "500": { title: "Algo salió mal", text: "Se produjo un error inesperado. Actualice la página para continuar." },
    other: {
      title: "Algo salió mal",
      text: "No se pudo completar esta solicitud. Inténtelo de nuevo o actualice la página.",
    },
    refresh: "Actualizar página",
  },
  auth: {
    email: "Correo electrónico",
    password: "Contraseña",
    confirmPassword: "Confirmar contraseña",
    invalidEmail: "Introduzca una dirección de correo electrónico válida",
    passwordTooShort: "La contraseña debe tener al menos 8 caracteres",
    passwordsDoNotMatch: "Las contraseñas no coinciden",
    signIn: {
      title: "Iniciar sesión",
      description: "Introduzca su correo electrónico para iniciar sesión en su cuenta",
      submit: "Iniciar sesión",
      submitting: "Iniciando sesión...",
      forgotPassword: "¿Olvidó su contraseña?",
      noAccount: "¿No tiene una cuenta?",
      signUpLink: "Regístrese",
    },
    signUp: {
      title: "Registrarse",
      description: "Regístrese para empezar a usar Ondrel",
      submit: "Registrarse",
      submitting: "Creando la cuenta...",
      haveAccount: "¿Ya tiene una cuenta?",
      signInLink: "Inicie sesión",
      successTitle: "¡Cuenta creada!",
      successText: "Se envió un correo de verificación a {email}.",
    },
    reset: {
      title: "Restablezca su contraseña",
      description: "Escriba su correo electrónico y le enviaremos un enlace para restablecer su contraseña",
      submit: "Enviar correo de restablecimiento",
      submitting: "Enviando...",
      successTitle: "¡Correo de restablecimiento enviado!",
      successText: "Revise su bandeja de entrada en {email}.",
      checkTitle: "Revise su correo electrónico",
      checkDescription:
        "Si se registró con su correo electrónico y una contraseña, recibirá un correo para restablecer la contraseña.",
      checkSpam: "¿No recibió el correo? Revise su carpeta de spam o inténtelo de nuevo.",
      tryAgain: "Intentar de nuevo",
      backToSignIn: "Volver a iniciar sesión",
    },
    error: {
      weakPassword: {
        title: "Contraseña demasiado débil",
        text: "Su contraseña no cumple nuestros requisitos de seguridad. Elija una contraseña más segura.",
      },
      weakPasswordReasons: {
        pwned: "Esta contraseña ha aparecido en una filtración de datos.",
        common: "Esta contraseña es demasiado común.",
        dictionary: "Esta contraseña es una palabra del diccionario.",
        sequential: "Esta contraseña usa una secuencia de caracteres.",
        repetitive: "Esta contraseña repite caracteres.",
        short: "Esta contraseña es demasiado corta.",
        other: "Problema con la contraseña: {reason}",
        none: "Use una combinación de letras, números y caracteres especiales.",
      },
      emailNotConfirmed: {
        title: "Se requiere verificar el correo electrónico",
        text: "Busque en su bandeja de entrada el enlace de verificación antes de iniciar sesión.",
      },
      invalidCredentials: {
        title: "Credenciales no válidas",
        text: "El correo electrónico o la contraseña que introdujo no son correctos. Inténtelo de nuevo.",
      },
      signupDisabled: {
        title: "Registro deshabilitado",
        text: "El registro de cuentas está deshabilitado en este momento. Póngase en contacto con el soporte.",
      },
      emailAddressInvalid: { title: "Correo electrónico no válido", text: "Introduzca una dirección de correo electrónico válida." },
      passwordTooShort: { title: "Contraseña demasiado corta", text: "Su contraseña debe tener al menos 8 caracteres." },
      rateLimited: {
        title: "Demasiados intentos",
        text: "Ha realizado demasiadas solicitudes. Espere un momento antes de volver a intentarlo.",
      },
      generic: { title: "Error de autenticación", text: "Se produjo un error de autenticación. Inténtelo de nuevo." },
      network: {
        text: "Tenemos problemas para conectarnos. Compruebe su conexión a Internet e inténtelo de nuevo.",
      },
    },
  },
  settings: {
    invalidBuild: { title: "Esta compilación no puede iniciarse" },
  },
  org: {
    setup: {
      title: "Aún no hay ninguna organización",
      text: "Todavía no es miembro de ninguna organización. Pida una invitación al propietario de su despacho.",
    },
    loadFailed: { title: "No se pudieron cargar las organizaciones", retry: "Intentar de nuevo" },
  },
  tabBar: {
    newTab: "Nueva",
    closeTab: "Cerrar",
    newTabDisabledAtCapacity: "Cierre una pestaña para liberar memoria.",
  },
  chatTabs: {
    newChat: "Nuevo chat",
    tabsLabel: "Conversaciones",
    panelLabel: "Conversación",
    emptyChat: "Inicie una conversación con el asistente.",
  },
  markdownEditor: {
    title: "Editor de Markdown",
    saveAsPdf: "Guardar como PDF",
    editorLabel: "Texto Markdown",
    previewLabel: "Vista previa",
    tablePickerLabel: "Tamaño de la tabla",
    tablePickerDimensions: "Tabla de {rows}×{cols}",
    preparedByHeader: { checkboxLabel: "Incluir encabezado Preparado por", heading: "Preparado por" },
    toolbar: { table: "Insertar tabla", indent: "Aumentar sangría", unindent: "Reducir sangría" },
    tabs: { defaultLabel: "Sin título", tabsLabel: "Notas" },
    exportFailed: "No se pudo guardar como PDF",
  },
};
