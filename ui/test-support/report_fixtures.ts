// A valid answer of the report function, for the tests of the page's report code.

export function reportBody(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  const inventory = (folderPath: string, folderLabel: number) => ({
    folderPath,
    folderLabel,
    totalFiles: 2,
    processedFiles: 2,
    files: [{ path: `${folderPath}/W-2 Acme.pdf`, classification: "tax_form", formName: "w_2", issuerName: "Acme", taxpayerName: "Ana Reyes", taxYear: folderLabel, taxDocumentFamily: "w2" }],
    byFormName: [{ formName: "w_2", taxDocumentFamily: "w2", count: 1, issuers: ["Acme"] }],
    byFamily: [{ taxDocumentFamily: "w2", count: 1 }],
  });
  return {
    priorYearFolderPath: " /clients/Reyes 2023 ",
    currentYearFolderPath: "/clients/Reyes 2024",
    priorYearLabel: 2023,
    currentYearLabel: 2024.7,
    clientName: " Ana Reyes ",
    documentChanges: {
      removed: ["1098 \u2014 First Mortgage \u2014 (Ana Reyes)"],
      added: ["1099_int \u2014 First Bank \u2014 (Ana Reyes)"],
      continued: ["w_2 \u2014 Acme | Sons \u2014 (Ana Reyes)"],
      issuerChanged: [
        {
          priorLabel: "1099_div \u2014 Old Broker \u2014 (Ana Reyes)",
          currentLabel: "1099_div \u2014 New Broker \u2014 (Ana Reyes)",
          formName: "1099_div",
          taxDocumentFamily: "1099_investment",
        },
      ],
    },
    followUpQuestions: ["Did you pay off the mortgage with First Mortgage?", "Why did you move your brokerage account?"],
    warnings: [{ type: "unclassified_files", count: 1 }],
    inventories: { prior: inventory("/clients/Reyes 2023", 2023), current: inventory("/clients/Reyes 2024", 2024) },
    ...overrides,
  };
}
