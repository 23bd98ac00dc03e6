// The switches every browser test's Chromium starts with, in a module of its
// own so that a test page's helpers can use them without loading the harness.
export const chromiumArguments = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Chromium preloads its address bar's popup page in every window: one more
  // renderer per window that the tests never use.
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup',
];
