export function App() {
  return <main>Kestrum</main>;
}
