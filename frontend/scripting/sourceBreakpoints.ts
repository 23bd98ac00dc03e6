// The rewrite behind source breakpoints: the frame function becomes a
// generator that yields before each top-level statement from the breakpoint on,
// and before each statement of a top-level function that those statements
// call, so the engine can pause there. Yields carry the statement's index, the
// count of bindings declared before it and, at the first pause, a table of
// getters through which a debugger reads them.
import ts from 'typescript';
import type { DebugFunctionInfo, DebugSourceSpan, StatementLocation } from './frameRecords';

const BINDING_LIMIT = 128;
const NAME_LIMIT = 256;

export interface BreakpointRewrite {
  text: string;
  statementLocations: StatementLocation[];
  debugFunctions: DebugFunctionInfo[];
  spans: DebugSourceSpan[];
}

interface Edit {
  start: number;
  end: number;
  text: string;
}

const hasModifier = (node: ts.Node, kind: ts.SyntaxKind) => ts.canHaveModifiers(node) && (ts.getModifiers(node) ?? []).some((modifier) => modifier.kind === kind);

/** Statements that run: not declarations of types or functions, not empty, not directives. */
export function isExecutable(statement: ts.Statement): boolean {
  return !(
    hasModifier(statement, ts.SyntaxKind.DeclareKeyword) ||
    ts.isEmptyStatement(statement) ||
    ts.isTypeAliasDeclaration(statement) ||
    ts.isInterfaceDeclaration(statement) ||
    ts.isFunctionDeclaration(statement) ||
    (ts.isExpressionStatement(statement) && ts.isStringLiteral(statement.expression))
  );
}

function boundNames(name: ts.BindingName, into: string[]): void {
  if (ts.isIdentifier(name)) into.push(name.text);
  else for (const element of name.elements) if (!ts.isOmittedExpression(element)) boundNames(element.name, into);
}

interface Binding {
  name: string;
  /** Index of the declaring statement; parameters count as -1. */
  at: number;
  captured: boolean;
}

function bindingsOf(statements: readonly ts.Statement[], parameters: readonly ts.ParameterDeclaration[]): Binding[] {
  const found: { name: string; at: number }[] = [];
  for (const parameter of parameters) {
    const names: string[] = [];
    boundNames(parameter.name, names);
    for (const name of names) found.push({ name, at: -1 });
  }
  statements.forEach((statement, index) => {
    if (!ts.isVariableStatement(statement)) return;
    for (const declaration of statement.declarationList.declarations) {
      const names: string[] = [];
      boundNames(declaration.name, names);
      for (const name of names) found.push({ name, at: index });
    }
  });
  const seen = new Set<string>();
  let captured = 0;
  return found
    .filter(({ name }) => name !== 'this' && !seen.has(name) && seen.add(name))
    .map(({ name, at }) => {
      const capture = captured < BINDING_LIMIT && name.length <= NAME_LIMIT;
      if (capture) captured++;
      return { name, at, captured: capture };
    });
}

const bindingTable = (bindings: Binding[]) => `[${bindings.filter((binding) => binding.captured).map(({ name }) => `[${JSON.stringify(name)},()=>${name}]`).join(',')}]`;

/**
 * The rewritten wrapped text for a breakpoint on body line `line`, or null when
 * no executable top-level statement starts on that line.
 */
export function rewriteForBreakpoint(file: ts.SourceFile, bodyStart: number, bodyEnd: number, line: number): BreakpointRewrite | null {
  const frame = file.statements[0] as ts.FunctionDeclaration;
  const statements = frame.body!.statements;
  const location = (node: ts.Node): StatementLocation => {
    const { line: index, character } = file.getLineAndCharacterOfPosition(node.getStart(file));
    return { line: index, column: character + 1 };
  };
  const executable = statements.map((statement, index) => ({ statement, index })).filter(({ statement }) => isExecutable(statement));
  const first = executable.findIndex(({ statement }) => location(statement).line === line);
  if (first < 0) return null;

  const edits: Edit[] = [];
  /** Inserts the pause points of one statement list; answers their locations. */
  const pausePoints = (list: readonly ts.Statement[], from: number, bindings: Binding[], functionNumber?: number, into: Edit[] = edits): StatementLocation[] => {
    const points: StatementLocation[] = [];
    const runnable = list.map((statement, index) => ({ statement, index })).filter(({ statement }) => isExecutable(statement));
    runnable.slice(from).forEach(({ statement, index }, order) => {
      const before = bindings.filter((binding) => binding.at < index);
      const elements = [String(order), String(before.filter((b) => b.captured).length), String(before.filter((b) => !b.captured).length)];
      if (functionNumber === undefined) {
        if (order === 0) elements.push(bindingTable(bindings));
      } else elements.push(order === 0 ? bindingTable(bindings) : 'null', String(functionNumber));
      const start = statement.getStart(file);
      into.push({ start, end: start, text: `;yield [${elements.join(',')}]; ` });
      points.push(location(statement));
    });
    return points;
  };

  const statementLocations = pausePoints(statements, first, bindingsOf(statements, []));

  // Stepping into calls of the frame's own top-level functions.
  const taken = new Set<string>();
  const collect = (node: ts.Node): void => {
    if (ts.isIdentifier(node)) taken.add(node.text);
    ts.forEachChild(node, collect);
  };
  collect(file);
  let counter = 0;
  const freshName = () => {
    let name: string;
    do name = `__tavrinDebug${counter++}`;
    while (taken.has(name));
    taken.add(name);
    return name;
  };
  const declarations = new Map<string, ts.FunctionDeclaration[]>();
  for (const statement of statements)
    if (ts.isFunctionDeclaration(statement) && statement.name) declarations.set(statement.name.text, [...(declarations.get(statement.name.text) ?? []), statement]);
  const steppable = (call: ts.CallExpression): ts.FunctionDeclaration | undefined => {
    if (call.questionDotToken || !ts.isIdentifier(call.expression)) return undefined;
    const found = declarations.get(call.expression.text);
    const target = found?.length === 1 ? found[0] : undefined;
    if (!target?.body || target.asteriskToken || target.name!.text.length > NAME_LIMIT || !target.body.statements.some(isExecutable)) return undefined;
    return target;
  };
  const callOf = (statement: ts.Statement): ts.CallExpression | undefined => {
    let expression: ts.Expression | undefined;
    if (ts.isReturnStatement(statement)) expression = statement.expression;
    else if (ts.isVariableStatement(statement) && statement.declarationList.declarations.length === 1) expression = statement.declarationList.declarations[0].initializer;
    else if (ts.isExpressionStatement(statement)) {
      expression = statement.expression;
      if (ts.isBinaryExpression(expression) && expression.operatorToken.kind === ts.SyntaxKind.EqualsToken) expression = expression.right;
    }
    return expression && ts.isCallExpression(expression) ? expression : undefined;
  };
  const functions = new Map<ts.FunctionDeclaration, { info: DebugFunctionInfo; alias: string; generator: string }>();
  let copies = '';
  executable.slice(first).forEach(({ statement }, order) => {
    const call = callOf(statement);
    const target = call && steppable(call);
    if (!call || !target) return;
    let entry = functions.get(target);
    if (!entry) {
      const alias = freshName();
      const generator = freshName();
      const body = target.body!;
      const copyEdits: Edit[] = [];
      const points = pausePoints(body.statements, 0, bindingsOf(body.statements, target.parameters), functions.size + 1, copyEdits);
      const afterName = target.name!.end;
      copies += `const ${alias}=${target.name!.text};function* ${generator}${applyEdits(file.text, afterName, target.end, copyEdits)}\n`;
      entry = { info: { name: target.name!.text, points, calls: [] }, alias, generator };
      functions.set(target, entry);
    }
    entry.info.calls.push(order);
    const callee = (call.expression as ts.Identifier).text;
    const argumentsText = file.text.slice(call.expression.end, call.end);
    edits.push({ start: call.getStart(file), end: call.end, text: `(${callee}===${entry.alias}?(yield* ${entry.generator}${argumentsText}):${file.text.slice(call.getStart(file), call.end)})` });
  });
  if (copies) {
    let prologue = 0;
    while (prologue < statements.length && ts.isExpressionStatement(statements[prologue]) && ts.isStringLiteral((statements[prologue] as ts.ExpressionStatement).expression)) prologue++;
    const at = prologue > 0 ? statements[prologue - 1].end : frame.body!.getStart(file) + 1;
    edits.push({ start: at, end: at, text: `;${copies}` });
  }
  const star = frame.getStart(file) + 'function'.length;
  edits.push({ start: star, end: star, text: '*' });

  // Apply every edit in order of position and map the copied stretches back to the body.
  edits.sort((a, b) => a.start - b.start || a.end - b.end);
  let text = '';
  let read = 0;
  const spans: DebugSourceSpan[] = [];
  const copy = (from: number, to: number) => {
    const start = Math.max(from, bodyStart);
    const end = Math.min(to, bodyEnd);
    if (end > start) spans.push([text.length + (start - from), start - bodyStart, end - start]);
    text += file.text.slice(from, to);
  };
  for (const edit of edits) {
    copy(read, edit.start);
    text += edit.text;
    read = Math.max(read, edit.end);
  }
  copy(read, file.text.length);
  return { text, statementLocations, debugFunctions: [...functions.values()].map(({ info }) => info), spans };
}

function applyEdits(source: string, from: number, to: number, edits: Edit[]): string {
  let text = '';
  let read = from;
  for (const edit of [...edits].sort((a, b) => a.start - b.start)) {
    text += source.slice(read, edit.start) + edit.text;
    read = edit.end;
  }
  return text + source.slice(read, to);
}
