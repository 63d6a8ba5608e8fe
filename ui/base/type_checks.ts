// Checks the compiler makes: two types written in two places that must stay the same type.

/** `true` exactly when `A` and `B` are the same type (each assignable to the other is not enough). */
export type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;

/** Compiles only for `true`: `type _ = Assert<Equal<A, B>>` fails the type check when they differ. */
export type Assert<T extends true> = T;
