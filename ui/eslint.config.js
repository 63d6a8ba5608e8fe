// The page's lint: the language's recommended rules, TypeScript's, and the rules of React's hooks.

import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["node_modules/", "dist/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.ts", "**/*.tsx"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      // A leading underscore names what is left unused on purpose: the part a destructuring drops, the
      // parameter a signature requires.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // The page's security policy allows no generated code.
      "no-eval": "error",
      "no-new-func": "error",
    },
  },
  {
    // A path's name and folder are cut in one place, so that trailing separators and "\\" follow one rule.
    files: ["**/*.ts", "**/*.tsx"],
    ignores: ["base/paths.ts"],
    rules: {
      "no-restricted-syntax": [
        "error",
        ...["/", "\\\\"].map((separator) => ({
          selector: `CallExpression[callee.property.name='lastIndexOf'][arguments.0.value='${separator}']`,
          message: "Cut paths with baseName, parentFolder, joinUnder or isUnder from base/paths.ts.",
        })),
        {
          selector: "CallExpression[callee.property.name=/^(pop|at)$/] > MemberExpression > CallExpression[callee.property.name='split'][arguments.0.value='/']",
          message: "Take a path's last name with baseName from base/paths.ts.",
        },
      ],
    },
  },
  {
    files: ["**/*.cjs"],
    languageOptions: { sourceType: "commonjs", globals: { module: "writable", require: "readonly" } },
  },
);
