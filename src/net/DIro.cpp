#include "DIro.h"

bool TXNetFileItem::SameRequest(const std::string& url, const std::string& fileName,
                                const TStrings& fields) const {
    return URL == url && FileName == fileName && Fields.Text() == fields.Text();
}

TXNetFileItem& TXNetFileCollection::AddFile(const std::string& url, const std::string& fileName,
                                            const TStrings& fields) {
    for (const auto& item : FItems)
        if (item->SameRequest(url, fileName, fields))
            return *item;
    auto item = std::make_unique<TXNetFileItem>();
    item->URL = url;
    item->FileName = fileName;
    item->Fields.AddStrings(fields);
    item->PostFields = fields.Count() > 0;
    FItems.push_back(std::move(item));
    return *FItems.back();
}
