// The only built-in declarations a frame body sees: the language's ES5 library
// as the compiler distribution ships it.
import es5Library from 'typescript/lib/lib.es5.d.ts?raw';

export const FRAME_LIBRARY: string = es5Library;
