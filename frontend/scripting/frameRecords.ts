// The records the frame compiler answers and their limits, shared by the
// compiler, its page client and the language service without loading the
// compiler itself.

export interface ScriptDiagnostic {
  code: number;
  message: string;
  line: number;
  column: number;
}

export interface StatementLocation {
  line: number;
  column: number;
}

export interface DebugFunctionInfo {
  name: string;
  points: StatementLocation[];
  calls: number[];
}

export type DebugSourceSpan = [generated: number, body: number, length: number];

export interface CompiledFrame {
  body?: string;
  sourceMap?: string;
  sourceLineOffset: 1;
  diagnostics: ScriptDiagnostic[];
  statementLocations?: StatementLocation[];
  debugFunctions?: DebugFunctionInfo[];
  debugSourceSpans?: DebugSourceSpan[];
}

export const FRAME_SOURCE_LIMIT = 262_144;
export const DIAGNOSTIC_LIMIT = 50;
export const DIAGNOSTIC_MESSAGE_LIMIT = 2_000;
export const WORK_STEP = '__tavrinWorkStep';
export const FRAME_FUNCTION = '__tavrinFrame';
/** The wrapper's first line and its line feed: body line N is wrapped line N + 1. */
export const FRAME_HEAD = `function ${FRAME_FUNCTION}(timeline: TavrinTimeline, state: TavrinState, input: TavrinInput) {\n`;
export const FRAME_RETURN = `return ${FRAME_FUNCTION}(timeline,state,input);`;

const encoder = new TextEncoder();
export const utf8Length = (text: string): number => encoder.encode(text).length;

export const wrapFrameBody = (body: string): string => `${FRAME_HEAD}${body}\n}\n`;

