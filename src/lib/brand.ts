export const brand = {
  name: "Kestrum",
  tagline: "Track the work. Close the kes. Get paid.",
  identifier: "com.kestrum.desktop",
  version: "0.1.0",
} as const;
