import { useState } from "react";
import { PageHeading } from "../../components/ui/Headings";
import { ErrorMessage } from "../../components/ui/ErrorMessage";
import { BusinessTab } from "./BusinessTab";
import { DeveloperTab } from "./DeveloperTab";
import { ExportsTab } from "./ExportsTab";
import { PaymentsTab } from "./PaymentsTab";
import { Tabs } from "../../components/ui/Tabs";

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
      <Tabs label="Settings sections" tabs={tabs} selected={tab} onSelect={select}>
        <ErrorMessage error={error} />
        {tab === "business" ? <BusinessTab onError={setError} /> : null}
        {tab === "payments" ? <PaymentsTab onError={setError} /> : null}
        {tab === "developer" ? <DeveloperTab onError={setError} /> : null}
        {tab === "exports" ? <ExportsTab onError={setError} /> : null}
      </Tabs>
    </div>
  );
}
