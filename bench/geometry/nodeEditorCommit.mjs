// Brush and Pencil commits as the editor makes them, in Node (see editorCommitFigures.ts).
// Usage (from the repository root): node bench/geometry/nodeEditorCommit.mjs [--profile] [--brush | --pencil] [rounds]
// --profile prints the functions with the most self time in the commits, with their shares;
// --brush times and profiles the Brush commits only, --pencil the Pencil commits only.
import { topFunctions } from '../cpuProfile.mjs';
import { withBundled } from '../nodeBundle.mjs';

await withBundled(new URL('./editorCommitFigures.ts', import.meta.url), async ({ measureEditorCommits }) => {
  const profile = process.argv.includes('--profile');
  const rounds = Number(process.argv.slice(2).find((arg) => !arg.startsWith('--')) ?? 5);
  const { profile: recorded, ...figures } = await measureEditorCommits(rounds, profile, !process.argv.includes('--brush'), !process.argv.includes('--pencil'));
  console.log(JSON.stringify({ engine: `node ${process.version}`, ...figures }));
  if (recorded) console.log(topFunctions(recorded, 20).join('\n'));
});
