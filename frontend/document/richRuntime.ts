// The rich text module: styled runs over a text's content (their canonical
// form and the edits that keep it), and the layout of styled text into
// positioned lines. It is joined from parts that each refer to nothing
// outside themselves, so its source (`createRichRuntime.toString()`) can be
// embedded in players that lay text out the same way.
import { createGraphemeRules } from './graphemeRules';
import { createLayoutMemories } from './layoutMemories';
import type { RichRuntime } from './richRuntimeTypes';
import { createStyledLineBreaking } from './styledLineBreaking';
import { createStyledLinePositions } from './styledLinePositions';
import { createStyledLineShaping } from './styledLineShaping';
import { createStyledRuns } from './styledRuns';
import { createTextRunStyles } from './textRunStyles';

export type * from './richRuntimeTypes';

/** The parts in the order the joining takes them. */
const PARTS = [createGraphemeRules, createTextRunStyles, createStyledRuns, createStyledLineBreaking, createStyledLineShaping, createStyledLinePositions, createLayoutMemories] as const;

/** Makes the parts and joins them into the module; refers to nothing outside itself. */
function joinRichRuntime(
  graphemeRules: typeof createGraphemeRules,
  textRunStyles: typeof createTextRunStyles,
  styledRuns: typeof createStyledRuns,
  lineBreaking: typeof createStyledLineBreaking,
  lineShaping: typeof createStyledLineShaping,
  linePositions: typeof createStyledLinePositions,
  layoutMemories: typeof createLayoutMemories,
): RichRuntime {
  const graphemes = graphemeRules();
  const styles = textRunStyles();
  const runs = styledRuns(graphemes, styles);
  const breaking = lineBreaking(graphemes, runs);
  const positions = linePositions(lineShaping(graphemes, styles, breaking));
  const memories = layoutMemories();
  return {
    canonicalTextRuns: runs.canonicalTextRuns,
    styledSpans: runs.styledSpans,
    snapTextSelection: runs.snapTextSelection,
    formatTextRange: runs.formatTextRange,
    replaceStyledRange: runs.replaceStyledRange,
    reconcileStyledText: runs.reconcileStyledText,
    editStyledRange: runs.editStyledRange,
    layoutStyledText: breaking.layoutStyledText,
    positionStyledLines: positions.positionStyledLines,
    measureBudget: breaking.measureBudget,
    styledInkBounds: positions.styledInkBounds,
    createLayoutMemory: memories.createLayoutMemory,
    layoutMemory: memories.layoutMemory,
  };
}

export function createRichRuntime(): RichRuntime {
  return joinRichRuntime(...PARTS);
}

// The module's source as a player embeds it: the joining applied to the sources of the parts.
createRichRuntime.toString = (): string => `function createRichRuntime() {\n  return (${String(joinRichRuntime)})(${PARTS.map(String).join(',\n')});\n}`;

/** The page's one rich text module. */
export const richRuntime: RichRuntime = createRichRuntime();
