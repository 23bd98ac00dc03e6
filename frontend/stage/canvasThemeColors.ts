// The colours of what is painted on canvases (stage rulers, timeline), which
// cannot follow a theme through the cascade and are read from its tokens.

export interface CanvasThemeColors {
  stageRulerBackground: string;
  stageRulerText: string;
  timelineRulerBackground: string;
  timelineRulerText: string;
  timelineOutside: string;
  timelineRow: string;
  timelineFifth: string;
  timelineActiveRow: string;
  timelineActiveFifth: string;
  timelineSelection: string;
  timelineOutline: string;
  timelineKey: string;
  timelineHiddenKey: string;
  timelineEmptyKey: string;
  timelineComment: string;
  timelineLabel: string;
}

/** The built-in dark look's canvas colours, used for every missing token. */
export const defaultCanvasThemeColors: Readonly<CanvasThemeColors> = Object.freeze({
  stageRulerBackground: '#2d3038',
  stageRulerText: '#a0a4b0',
  timelineRulerBackground: '#282b33',
  timelineRulerText: '#999eac',
  timelineOutside: '#22252b',
  timelineRow: '#30343d',
  timelineFifth: '#383c46',
  timelineActiveRow: '#29394e',
  timelineActiveFifth: '#324862',
  timelineSelection: '#3d6089',
  timelineOutline: '#deedff',
  timelineKey: '#bbc0ce',
  timelineHiddenKey: '#747885',
  timelineEmptyKey: '#adb2c0',
  timelineComment: '#70d9ef',
  timelineLabel: '#ffd277',
});

/** `timelineActiveRow` → `--timeline-active-row`. */
export function canvasTokenName(field: keyof CanvasThemeColors): string {
  return `--${field.replace(/[A-Z]/g, (capital) => `-${capital.toLowerCase()}`)}`;
}

/** Reads each colour through readToken; an empty or blank token keeps its default. */
export function canvasColorsFromTokens(readToken: (name: string) => string): CanvasThemeColors {
  const colors = { ...defaultCanvasThemeColors };
  for (const field of Object.keys(colors) as Array<keyof CanvasThemeColors>) {
    const value = readToken(canvasTokenName(field)).trim();
    if (value !== '') colors[field] = value;
  }
  return colors;
}
