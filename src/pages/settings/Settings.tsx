import { useState } from "react";
import { PageHeading } from "../../components/ui/Headings";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { BusinessTab } from "./BusinessTab";
import { DeveloperTab } from "./DeveloperTab";
import { ExportsTab } from "./ExportsTab";
import { PaymentsTab } from "./PaymentsTab";

const tabs = [
  { id: "business", label: "Business details" },
  { id: "payments", label: "Payment setup" },
  { id: "developer", label: "Developer tools" },
  { id: "exports", label: "Data & exports" },
] as const;
type TabId = (typeof tabs)[number]["id"];

export default function Settings() {
  const [tab, setTab] = useState<TabId>("business");
  const [error, setError] = useState<Error | null>(null);
  const select = (next: TabId) => {
    setTab(next);
    setError(null);
  };
  return (
    <div className="page settings">
      <PageHeading
        eyebrow="MAKE IT YOURS"
        title="A well-set-up workspace."
        description="The details that keep the work and the money in good order."
      />
      <div className="tabs" role="tablist" aria-label="Settings sections">
        {tabs.map((item) => (
          <button
            key={item.id}
            type="button"
            role="tab"
            id={`settings-tab-${item.id}`}
            aria-selected={tab === item.id}
            aria-controls={`settings-panel-${item.id}`}
            className={tab === item.id ? "tab active" : "tab"}
            onClick={() => select(item.id)}
          >
            {item.label}
          </button>
        ))}
      </div>
      <ErrorMessage error={error} />
      <div role="tabpanel" id={`settings-panel-${tab}`} aria-labelledby={`settings-tab-${tab}`} className="tab-panel">
        {tab === "business" ? <BusinessTab onError={setError} /> : null}
        {tab === "payments" ? <PaymentsTab onError={setError} /> : null}
        {tab === "developer" ? <DeveloperTab onError={setError} /> : null}
        {tab === "exports" ? <ExportsTab onError={setError} /> : null}
      </div>
    </div>
  );
}
