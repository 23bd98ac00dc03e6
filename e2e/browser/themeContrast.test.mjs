// The Dark theme keeps every visible text readable: each menu and each
// dialog is opened in it, and every text node, field value and placeholder is
// measured against the background it is painted on. Normal text needs a
// contrast of 4.5:1, large text (24 px, or 18.66 px bold) 3:1.
import { describeThemeContrast } from './themeContrastSweep.mjs';

describeThemeContrast('Dark');
