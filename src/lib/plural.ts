// Counts in running text: "1 project", "2 projects".

/** `count` and the word that agrees with it; `many` defaults to `one` plus "s". */
export function plural(count: number, one: string, many = `${one}s`): string {
  return `${count} ${count === 1 ? one : many}`;
}
