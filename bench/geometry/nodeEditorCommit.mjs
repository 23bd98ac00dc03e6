// Brush and Pencil commits as the editor makes them, in Node (see editorCommitFigures.ts).
// Usage (from the repository root): node [--cpu-prof] bench/geometry/nodeEditorCommit.mjs [rounds]
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./editorCommitFigures.ts', import.meta.url), async ({ measureEditorCommits }) => {
  const rounds = Number(process.argv[2] ?? 5);
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...(await measureEditorCommits(rounds)) }));
});
