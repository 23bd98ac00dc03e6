// Tests' compiler: for each test of the calling file, compile requests are
// answered in this process by the compile worker's own answering function,
// and the page's worker factory is put back afterwards.
import { afterEach, beforeEach } from 'vitest';
import { compileWorkers } from './compileClient';
import { answerCompileRequest } from './compileWorker';
import { scriptedWorkers } from './scriptedWorkers';

export function compileInProcess(): void {
  const real = compileWorkers.start;
  beforeEach(() => {
    compileWorkers.start = scriptedWorkers((message) => answerCompileRequest(message)).start;
  });
  afterEach(() => {
    compileWorkers.start = real;
  });
}
