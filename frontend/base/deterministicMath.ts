// Transcendental functions with the same results in every JavaScript engine.
// Engines may differ in the last bit of Math.sin and friends; stored and
// compared numbers must not, so model, motion and geometry code call these.
import stdlibSin from '@stdlib/math-base-special-sin';
import stdlibCos from '@stdlib/math-base-special-cos';
import stdlibTan from '@stdlib/math-base-special-tan';
import stdlibAsin from '@stdlib/math-base-special-asin';
import stdlibAcos from '@stdlib/math-base-special-acos';
import stdlibAtan from '@stdlib/math-base-special-atan';
import stdlibAtan2 from '@stdlib/math-base-special-atan2';
import stdlibExp from '@stdlib/math-base-special-exp';
import stdlibLn from '@stdlib/math-base-special-ln';
import stdlibLog2 from '@stdlib/math-base-special-log2';
import stdlibLog10 from '@stdlib/math-base-special-log10';
import stdlibPow from '@stdlib/math-base-special-pow';
import stdlibHypot from '@stdlib/math-base-special-hypot';
import stdlibCbrt from '@stdlib/math-base-special-cbrt';

export const sin: (x: number) => number = stdlibSin;
export const cos: (x: number) => number = stdlibCos;
export const tan: (x: number) => number = stdlibTan;
export const asin: (x: number) => number = stdlibAsin;
export const acos: (x: number) => number = stdlibAcos;
export const atan: (x: number) => number = stdlibAtan;
export const atan2: (y: number, x: number) => number = stdlibAtan2;
export const exp: (x: number) => number = stdlibExp;
export const log: (x: number) => number = stdlibLn;
export const log2: (x: number) => number = stdlibLog2;
export const log10: (x: number) => number = stdlibLog10;
export const pow: (base: number, exponent: number) => number = stdlibPow;
export const hypot: (x: number, y: number) => number = stdlibHypot;
export const cbrt: (x: number) => number = stdlibCbrt;

/** Degrees to radians with one rounding, shared by every rotation. */
export function radians(degrees: number): number {
  return (degrees * Math.PI) / 180;
}
