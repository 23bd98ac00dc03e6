// A static walk of the system paste over a checkout's front end, counting how
// often it climbs back up the import layers (base ← document ← geometry,
// motion, presentation ← stage ← editing subsystems ← shell).
//
// Method: the TypeScript checker resolves each call to the function it names.
// The walk starts in `pasteFromSystemClipboard` and goes through a function's
// body in evaluation order (a call's callee and arguments before the call; a
// function written inline, such as a callback, is walked where it stands).
// Each call of a front-end function with a body is a step into that
// function's layer; the function is walked (the first time it is reached: a
// function already walked, or one on the way, is stepped into and out of but
// not walked again), and its return is a step back to the caller's layer. A
// step to a higher layer than the one the walk stands in is a climb. The host
// bridge (outside the layers) is walked through but is no step of its own.
// Calls the checker cannot tie to a body (a function held in a variable or a
// parameter, an interface's member such as the store's services, library
// code and signal effects) are not followed; those through the store's
// services are counted apart, being the shell's code called from below.
//
// Two scopes are printed: "capture to commit", the calls in
// `pasteFromSystemClipboard` from the capture of the prepared source
// (`capturePreparedSource`) to the commit (`commitPreparedEdit`), each walked
// in full; and "whole paste", every call of the function, all branches.
// Each scope prints its climbs by the layers they leave and reach; --climbs
// lists them by function pair, --steps every step.
//   node bench/shape/pasteWalk.mjs [--tree DIR] [--climbs] [--steps]
import { relative, resolve } from 'node:path';
import { layerRank, treeArgument, ts } from './frontendTree.mjs';

const tree = treeArgument();
const root = resolve(tree, 'frontend');
const config = ts.getParsedCommandLineOfConfigFile(resolve(root, 'tsconfig.json'), {}, { ...ts.sys, onUnRecoverableConfigFileDiagnostic: () => {} });
const program = ts.createProgram({ rootNames: config.fileNames.filter((file) => !/\.test\.tsx?$/.test(file)), options: config.options });
const checker = program.getTypeChecker();

const fileOf = (node) => relative(root, node.getSourceFile().fileName).split('\\').join('/');
const isOwn = (node) => {
  const file = node.getSourceFile().fileName;
  return file.startsWith(root) && !file.includes('/node_modules/') && !file.endsWith('.d.ts');
};
const bodyOf = (node) => (ts.isFunctionLike(node) && node.body ? node : undefined);

function nameOf(node) {
  if (node.name) return node.name.getText();
  if (ts.isVariableDeclaration(node.parent) || ts.isPropertyAssignment(node.parent)) return node.parent.name.getText();
  return '<inline>';
}
const label = (node) => `${fileOf(node)}:${nameOf(node)}`;

/** The front-end function a call runs, if the checker can tie it to a body. */
function calledFunction(call) {
  const signature = checker.getResolvedSignature(call);
  const declaration = signature?.declaration;
  if (declaration && bodyOf(declaration) && isOwn(declaration)) return declaration;
  return undefined;
}

/** Whether a call goes through the store's injected services (`store.services.x(...)`, or a local read of one). */
function throughServices(call) {
  const text = call.expression.getText();
  if (/\bservices\b/.test(text)) return true;
  const symbol = checker.getSymbolAtLocation(ts.isPropertyAccessExpression(call.expression) ? call.expression.name : call.expression);
  const declaration = symbol?.valueDeclaration;
  return Boolean(declaration && ts.isVariableDeclaration(declaration) && declaration.initializer && /\bservices\b/.test(declaration.initializer.getText()));
}

function walker() {
  const steps = [];
  const walked = new Set();
  const onWay = new Set();
  let climbs = 0;
  let serviceCalls = 0;
  const climbRows = new Map();
  const step = (from, to, fromNode, toNode, kind) => {
    if (from === undefined || to === undefined || from === to) return;
    steps.push(`${kind} ${from}→${to} ${label(fromNode)} → ${label(toNode)}`);
    if (to > from) {
      climbs += 1;
      const key = `${kind}: ${label(fromNode)} → ${label(toNode)}`;
      climbRows.set(key, (climbRows.get(key) ?? 0) + 1);
    }
  };
  // The layer the walk stands in: the innermost function on the way that has one.
  const rankOf = (node) => layerRank(fileOf(node));
  const visitCall = (call, owner, ownerRank) => {
    const target = calledFunction(call);
    if (!target) {
      if (throughServices(call)) serviceCalls += 1;
      return;
    }
    const targetRank = rankOf(target) ?? ownerRank;
    step(ownerRank, targetRank, owner, target, 'call');
    if (!walked.has(target) && !onWay.has(target)) walkFunction(target, targetRank);
    step(targetRank, ownerRank, target, owner, 'return');
  };
  const walkNode = (node, owner, ownerRank) => {
    if (ts.isCallExpression(node) || ts.isNewExpression(node)) {
      ts.forEachChild(node, (child) => walkNode(child, owner, ownerRank));
      visitCall(node, owner, ownerRank);
      return;
    }
    ts.forEachChild(node, (child) => walkNode(child, owner, ownerRank));
  };
  const walkFunction = (fn, rank) => {
    walked.add(fn);
    onWay.add(fn);
    walkNode(fn.body, fn, rank);
    onWay.delete(fn);
  };
  return {
    run(calls, owner) {
      const rank = rankOf(owner);
      walked.add(owner);
      onWay.add(owner);
      for (const call of calls) {
        // The call's own arguments first, then the call.
        ts.forEachChild(call, (child) => walkNode(child, owner, rank));
        visitCall(call, owner, rank);
      }
      return { steps, climbs, serviceCalls, climbRows };
    },
  };
}

function findFunction(name) {
  for (const sourceFile of program.getSourceFiles()) {
    if (!isOwn(sourceFile)) continue;
    for (const statement of sourceFile.statements) if (ts.isFunctionDeclaration(statement) && statement.name?.text === name) return statement;
  }
  throw new Error(`No function ${name} in ${root}.`);
}

/** The outermost calls of a function body, in evaluation order (a nested call inside another call's arguments is walked with it). */
function outerCalls(fn) {
  const calls = [];
  const visit = (node) => {
    if (ts.isCallExpression(node) || ts.isNewExpression(node)) {
      calls.push(node);
      return;
    }
    ts.forEachChild(node, visit);
  };
  visit(fn.body);
  return calls;
}

const paste = findFunction('pasteFromSystemClipboard');
const calls = outerCalls(paste);
const calleeName = (call) => calledFunction(call)?.name?.getText();
const first = calls.findIndex((call) => calleeName(call) === 'capturePreparedSource');
const last = calls.findIndex((call) => calleeName(call) === 'commitPreparedEdit');
console.log(`${tree}/frontend: pasteFromSystemClipboard in ${fileOf(paste)}`);
for (const [scope, chosen] of [
  ['capture to commit', calls.slice(first, last + 1)],
  ['whole paste', calls],
]) {
  const result = walker().run(chosen, paste);
  const byLayers = new Map();
  const intoFunctions = new Set();
  for (const [row, count] of result.climbRows) {
    const [, kind, from, to] = row.match(/^(\w+): (\S+) → (\S+)$/);
    const key = `${kind} ${from.split('/')[0]} → ${to.split('/')[0]}`;
    byLayers.set(key, (byLayers.get(key) ?? 0) + count);
    intoFunctions.add(to);
  }
  console.log(
    `${scope}: ${result.steps.length} steps between layers, ${result.climbs} climbs (${result.climbRows.size} distinct function pairs, ` +
      `into ${intoFunctions.size} distinct functions); ${result.serviceCalls} calls through the store's services not followed`,
  );
  for (const [row, count] of [...byLayers].sort((a, b) => b[1] - a[1])) console.log(`  ${String(count).padStart(4)} × ${row}`);
  if (process.argv.includes('--climbs')) for (const [row, count] of [...result.climbRows].sort((a, b) => b[1] - a[1])) console.log(`    ${String(count).padStart(3)} × ${row}`);
  if (process.argv.includes('--steps')) for (const line of result.steps) console.log(`    ${line}`);
}
