import { brand } from "../../lib/brand";

export function BrandWord() {
  return (
    <span className="brand-word">
      {brand.name.toLowerCase()}
      <span className="brand-period">.</span>
    </span>
  );
}

/** The three-bar logo mark. */
export function LogoMark() {
  return (
    <svg className="logo-mark" width="18" height="18" viewBox="0 0 18 18" aria-hidden="true">
      <rect x="2" y="3" width="14" height="2.4" rx="1.2" />
      <rect x="2" y="7.8" width="10" height="2.4" rx="1.2" />
      <rect x="2" y="12.6" width="6" height="2.4" rx="1.2" />
    </svg>
  );
}

/** The product's initials in a rounded tile. */
export function Monogram() {
  return (
    <span className="monogram" aria-hidden="true">
      K
    </span>
  );
}
