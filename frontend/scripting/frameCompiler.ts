// Compiles one frame body: wraps it in the frame function, refuses what a frame
// may not contain, type-checks it against the fixed library and the script API
// declarations, and emits it with the calls through which the engine counts
// work. Every problem in the user's text comes back as a diagnostic; only an
// internal failure throws. The language service runs this same routine for the
// editor's markers.
import ts from 'typescript';
import { SCRIPT_API_DECLARATIONS, standaloneDeclarations } from './scriptApiDeclarations';
import {
  DIAGNOSTIC_LIMIT,
  DIAGNOSTIC_MESSAGE_LIMIT,
  FRAME_FUNCTION,
  FRAME_RETURN,
  FRAME_SOURCE_LIMIT,
  utf8Length,
  WORK_STEP,
  wrapFrameBody,
  type CompiledFrame,
  type ScriptDiagnostic,
  FRAME_HEAD,
} from './frameRecords';
import { rewriteForBreakpoint } from './sourceBreakpoints';

export type { CompiledFrame, ScriptDiagnostic } from './frameRecords';

export const SCRIPT_COMPILER_OPTIONS: ts.CompilerOptions = {
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.None,
  noLib: true,
  noResolve: true,
  strict: true,
  noUncheckedIndexedAccess: true,
  skipLibCheck: true,
};

/** The number of lines of a text, counting CR LF, CR, LF, U+2028 and U+2029 as breaks. */
export function lineCount(text: string): number {
  return (text.match(/\r\n|[\r\n\u2028\u2029]/g)?.length ?? 0) + 1;
}

/** Collects at most 50 diagnostics, placed on body lines. */
class DiagnosticList {
  readonly items: ScriptDiagnostic[] = [];
  constructor(
    private readonly file: ts.SourceFile,
    private readonly bodyLines: number,
  ) {}

  add(code: number, message: string, position: number): void {
    if (this.items.length >= DIAGNOSTIC_LIMIT) return;
    const at = Math.max(0, Math.min(position, this.file.text.length));
    const { line, character } = this.file.getLineAndCharacterOfPosition(at);
    this.items.push({
      code,
      message: message.slice(0, DIAGNOSTIC_MESSAGE_LIMIT),
      line: Math.max(1, Math.min(line, this.bodyLines)),
      column: character + 1,
    });
  }

  addTypeScript(diagnostic: ts.Diagnostic): void {
    this.add(diagnostic.code, ts.flattenDiagnosticMessageText(diagnostic.messageText, '\n'), diagnostic.start ?? 0);
  }
}

const failure = (diagnostics: ScriptDiagnostic[]): CompiledFrame => ({ sourceLineOffset: 1, diagnostics });

/** A failure placed at line 1, column 1: the size limits (90001) and a breakpoint line without a statement (90005). */
const sizeFailure = (message: string, code = 90001): CompiledFrame => failure([{ code, message, line: 1, column: 1 }]);

const hasModifier = (node: ts.Node, kind: ts.SyntaxKind): boolean =>
  ts.canHaveModifiers(node) && (ts.getModifiers(node) ?? []).some((modifier) => modifier.kind === kind);

const moduleSyntax = (node: ts.Node): boolean =>
  hasModifier(node, ts.SyntaxKind.ExportKeyword) ||
  hasModifier(node, ts.SyntaxKind.DefaultKeyword) ||
  ts.isImportDeclaration(node) ||
  ts.isImportEqualsDeclaration(node) ||
  ts.isExportDeclaration(node) ||
  ts.isExportAssignment(node) ||
  ts.isModuleDeclaration(node) ||
  (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword);

const asyncSyntax = (node: ts.Node): boolean =>
  hasModifier(node, ts.SyntaxKind.AsyncKeyword) ||
  ts.isAwaitExpression(node) ||
  ts.isYieldExpression(node) ||
  (ts.isForOfStatement(node) && node.awaitModifier !== undefined);

/** Records the compiler's own refusals, parents before children. */
function checkFrameSyntax(file: ts.SourceFile, diagnostics: DiagnosticList): void {
  const visit = (node: ts.Node): void => {
    const start = node.getStart(file);
    if (ts.isIdentifier(node) && node.text === WORK_STEP) diagnostics.add(90006, 'This name is reserved for the frame work limit.', start);
    if (moduleSyntax(node)) diagnostics.add(90002, 'Frame modules and imports are unsupported.', start);
    if (asyncSyntax(node)) diagnostics.add(90003, 'Asynchronous frame syntax is unsupported.', start);
    ts.forEachChild(node, visit);
  };
  ts.forEachChild(file, visit);
}

/**
 * The work-limit instrumentation: every loop body starts with a "loop" step and
 * every function body inside the frame function (whose body position the
 * predicate accepts) is bracketed by "enter" and "leave" steps.
 */
export function workLimitTransformer(accepts: (position: number) => boolean): ts.TransformerFactory<ts.SourceFile> {
  return (context) => {
    const factory = context.factory;
    const step = (kind: string) =>
      factory.createExpressionStatement(factory.createCallExpression(factory.createIdentifier(WORK_STEP), undefined, [factory.createStringLiteral(kind)]));
    const loopBody = (body: ts.Statement): ts.Block =>
      factory.createBlock([step('loop'), ...(ts.isBlock(body) ? body.statements : [body])], true);
    const functionBody = (body: ts.ConciseBody): ts.Block => {
      const block = ts.isBlock(body) ? body : factory.createBlock([factory.createReturnStatement(body)], true);
      const statements = [...block.statements];
      let prologue = 0;
      while (prologue < statements.length && ts.isExpressionStatement(statements[prologue]) && ts.isStringLiteral((statements[prologue] as ts.ExpressionStatement).expression)) prologue++;
      return factory.updateBlock(block, [
        ...statements.slice(0, prologue),
        step('enter'),
        factory.createTryStatement(factory.createBlock(statements.slice(prologue), true), undefined, factory.createBlock([step('leave')], true)),
      ]);
    };

    let source: ts.SourceFile;
    const visit = (node: ts.Node): ts.Node => {
      const originalBody = (ts.getOriginalNode(node) as { body?: ts.Node }).body;
      const bodyAccepted = originalBody !== undefined && originalBody.pos >= 0 && accepts(originalBody.getStart(source));
      const visited = ts.visitEachChild(node, visit, context);
      if (ts.isWhileStatement(visited)) return factory.updateWhileStatement(visited, visited.expression, loopBody(visited.statement));
      if (ts.isDoStatement(visited)) return factory.updateDoStatement(visited, loopBody(visited.statement), visited.expression);
      if (ts.isForStatement(visited)) return factory.updateForStatement(visited, visited.initializer, visited.condition, visited.incrementor, loopBody(visited.statement));
      if (ts.isForInStatement(visited)) return factory.updateForInStatement(visited, visited.initializer, visited.expression, loopBody(visited.statement));
      if (ts.isForOfStatement(visited)) return factory.updateForOfStatement(visited, visited.awaitModifier, visited.initializer, visited.expression, loopBody(visited.statement));
      if (!bodyAccepted) return visited;
      if (ts.isFunctionDeclaration(visited) && visited.body)
        return factory.updateFunctionDeclaration(visited, visited.modifiers, visited.asteriskToken, visited.name, visited.typeParameters, visited.parameters, visited.type, functionBody(visited.body));
      if (ts.isFunctionExpression(visited))
        return factory.updateFunctionExpression(visited, visited.modifiers, visited.asteriskToken, visited.name, visited.typeParameters, visited.parameters, visited.type, functionBody(visited.body));
      if (ts.isArrowFunction(visited))
        return factory.updateArrowFunction(visited, visited.modifiers, visited.typeParameters, visited.parameters, visited.type, visited.equalsGreaterThanToken, functionBody(visited.body));
      if (ts.isMethodDeclaration(visited) && visited.body)
        return factory.updateMethodDeclaration(visited, visited.modifiers, visited.asteriskToken, visited.name, visited.questionToken, visited.typeParameters, visited.parameters, visited.type, functionBody(visited.body));
      if (ts.isConstructorDeclaration(visited) && visited.body)
        return factory.updateConstructorDeclaration(visited, visited.modifiers, visited.parameters, functionBody(visited.body));
      if (ts.isGetAccessorDeclaration(visited) && visited.body)
        return factory.updateGetAccessorDeclaration(visited, visited.modifiers, visited.name, visited.parameters, visited.type, functionBody(visited.body));
      if (ts.isSetAccessorDeclaration(visited) && visited.body)
        return factory.updateSetAccessorDeclaration(visited, visited.modifiers, visited.name, visited.parameters, functionBody(visited.body));
      return visited;
    };

    // Only the frame function is entered; the frame function itself gets no enter/leave steps.
    return (file) => {
      source = file;
      return factory.updateSourceFile(
        file,
        file.statements.map((statement) =>
          ts.isFunctionDeclaration(statement) && statement.body
            ? factory.updateFunctionDeclaration(
                statement, statement.modifiers, statement.asteriskToken, statement.name, statement.typeParameters, statement.parameters, statement.type,
                ts.visitEachChild(statement.body, visit, context),
              )
            : statement,
        ),
      );
    };
  };
}

interface Emitted {
  text: string;
  sourceMap: string;
  errors: ts.Diagnostic[];
}

function transpileFrame(wrapped: string, accepts: (position: number) => boolean): Emitted {
  const output = ts.transpileModule(wrapped, {
    fileName: 'frame.ts',
    reportDiagnostics: true,
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.None, sourceMap: true, inlineSources: true },
    transformers: { before: [workLimitTransformer(accepts)] },
  });
  return {
    // The engine evaluates the body under its own file name; the map travels beside it.
    text: output.outputText.replace(/\n?\/\/# sourceMappingURL=.*\s*$/, '\n'),
    sourceMap: output.sourceMapText ?? '',
    errors: (output.diagnostics ?? []).filter((diagnostic) => diagnostic.category === ts.DiagnosticCategory.Error),
  };
}

// The declaration files never change within a worker, so their parse trees are kept
// and shared by every program, as the language service shares its documents.
const declarationFiles = new Map<string, ts.SourceFile>();
function declarationFile(name: string, text: string): ts.SourceFile {
  const key = `${name}\0${text}`;
  let file = declarationFiles.get(key);
  if (!file) {
    if (declarationFiles.size >= 4) declarationFiles.clear();
    file = ts.createSourceFile(name, text, ts.ScriptTarget.ES2022);
    declarationFiles.set(key, file);
  }
  return file;
}

/** The semantic diagnostics of "frame.ts" in a fresh in-memory program. */
export function typeCheckFrame(wrapped: string, library: string, api: string): readonly ts.Diagnostic[] {
  const files = new Map([
    ['frame.ts', wrapped],
    ['lib.d.ts', library],
    ['api.d.ts', api],
  ]);
  const host: ts.CompilerHost = {
    getSourceFile: (name, target) => {
      const text = files.get(name);
      if (text === undefined) return undefined;
      return name === 'frame.ts' ? ts.createSourceFile(name, text, target) : declarationFile(name, text);
    },
    getDefaultLibFileName: () => 'lib.d.ts',
    writeFile: () => undefined,
    getCurrentDirectory: () => '',
    getDirectories: () => [],
    fileExists: (name) => files.has(name),
    readFile: (name) => files.get(name),
    getCanonicalFileName: (name) => name,
    useCaseSensitiveFileNames: () => true,
    getNewLine: () => '\n',
  };
  const program = ts.createProgram(['frame.ts', 'lib.d.ts', 'api.d.ts'], { ...SCRIPT_COMPILER_OPTIONS, noEmit: true }, host);
  const frame = program.getSourceFile('frame.ts');
  return frame ? program.getSemanticDiagnostics(frame) : [];
}

/** Compiles one frame body (see the module comment); `breakpointLine` asks for a pausing compile. */
export function compileFrameSource(body: unknown, library: string, breakpointLine?: number, standalone = false): CompiledFrame {
  if (typeof body !== 'string' || utf8Length(body) > FRAME_SOURCE_LIMIT) return sizeFailure('Frame source exceeds 256 KiB.');
  const wrapped = wrapFrameBody(body);
  const file = ts.createSourceFile('frame.ts', wrapped, ts.ScriptTarget.ES2022, true, ts.ScriptKind.TS);
  const diagnostics = new DiagnosticList(file, lineCount(body));
  checkFrameSyntax(file, diagnostics);
  const emitted = transpileFrame(wrapped, () => true);
  for (const error of emitted.errors) diagnostics.addTypeScript(error);
  if (file.statements.length !== 1 || !ts.isFunctionDeclaration(file.statements[0]))
    diagnostics.add(90004, 'Source must remain inside one frame body.', 0);
  if (diagnostics.items.length > 0) return failure(diagnostics.items);

  const api = standalone ? standaloneDeclarations(SCRIPT_API_DECLARATIONS) : SCRIPT_API_DECLARATIONS;
  for (const semantic of typeCheckFrame(wrapped, library, api)) diagnostics.addTypeScript(semantic);
  if (diagnostics.items.length > 0) return failure(diagnostics.items);

  let output = emitted;
  let debug: Pick<CompiledFrame, 'statementLocations' | 'debugFunctions' | 'debugSourceSpans'> = {};
  if (breakpointLine !== undefined) {
    const rewrite = rewriteForBreakpoint(file, FRAME_HEAD.length, FRAME_HEAD.length + body.length, breakpointLine);
    if (!rewrite) return sizeFailure('Choose the first line of an executable top-level statement.', 90005);
    const inSpan = (position: number) => rewrite.spans.some(([generated, , length]) => position >= generated && position < generated + length);
    output = transpileFrame(rewrite.text, inSpan);
    if (output.errors.length > 0) return sizeFailure('This frame body could not be prepared for source debugging.');
    debug = { statementLocations: rewrite.statementLocations, debugSourceSpans: rewrite.spans };
    if (rewrite.debugFunctions.length > 0) debug.debugFunctions = rewrite.debugFunctions;
  }
  const compiled = `${output.text}${output.text.endsWith('\n') ? '' : '\n'}${FRAME_RETURN}\n`;
  if (utf8Length(compiled) > FRAME_SOURCE_LIMIT) return sizeFailure('Compiled frame exceeds 256 KiB.');
  return { body: compiled, sourceMap: output.sourceMap, sourceLineOffset: 1, diagnostics: [], ...debug };
}
